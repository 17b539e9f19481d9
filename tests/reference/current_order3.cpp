// Order three of a step: for every sorted triple i <= j <= k (k innermost),
//   OUT3(t, v, i, j, k) = (ACC3(t) + QUADTERM3(t)) + LINTERM3(t) with
//   ACC3      = contract(PREV3, kron(x[i], kron(x[j], x[k])))
//   QUADTERM3 = contract(PREV2, kron(S[i,j], x[k]) + (kron(x[i], S[j,k]) + kron(S[i,k], x[j])))
//   LINTERM3  = contract(PREV1, T[i,j,k]),
// followed at once by the copy of the column to the other arrangements of (i, j, k). In every
// product the groups stand in the order of their first index, so the fastest trailing index of the
// contracted array meets the last factor.
#include "tests/reference/current_kron_contract.hpp"
#include "tests/reference/current_stages.hpp"

namespace varnholt::reference::current {

void order_three_stage(const Extents& e, std::int64_t v, Workspace& w, const Transition& g,
                       double* OUT3) {
  const std::int64_t N4 = e.N4, N5 = e.N5, P2 = e.pow[2], P3 = e.pow[3];
  double* const KRON2A = w.KRON2A.get();
  double* const KRON2B = w.KRON2B.get();
  double* const KRON2C = w.KRON2C.get();
  double* const KRON3A = w.KRON3A.get();
  double* const ACC3 = w.ACC3.get();
  double* const QUADTERM3 = w.QUADTERM3.get();
  double* const LINTERM3 = w.LINTERM3.get();
  auto x = [&](std::int64_t a) { return g.IN5 + a * N5; };
  auto S = [&](std::int64_t a, std::int64_t b) { return g.IN6 + a * N5 + b * P2; };
  auto T = [&](std::int64_t a, std::int64_t b, std::int64_t c) {
    return g.IN7 + a * N5 + b * P2 + c * P3;
  };

  for (std::int64_t i = 0; i < N5; ++i)
    for (std::int64_t j = i; j < N5; ++j)
      for (std::int64_t k = j; k < N5; ++k) {
        kron(x(j), N5, x(k), N5, KRON2A);
        kron(x(i), N5, KRON2A, P2, KRON3A);
        contract(w.PREV3.get(), N4, P3, KRON3A, ACC3);

        kron(x(i), N5, S(j, k), N5, KRON2A);
        kron(S(i, k), N5, x(j), N5, KRON2B);
        kron(S(i, j), N5, x(k), N5, KRON2C);
        add(KRON2A, KRON2B, P2, KRON2B);  // KRON2A + KRON2B
        add(KRON2C, KRON2B, P2, KRON2C);  // KRON2C + (KRON2A + KRON2B)
        contract(w.PREV2.get(), N4, P2, KRON2C, QUADTERM3);

        contract(w.PREV1.get(), N4, N5, T(i, j, k), LINTERM3);

        double* const column = OUT3 + e.out_offset(v, i + j * N5 + k * P2);
        for (std::int64_t t = 0; t < N4; ++t)
          column[t] = (ACC3[t] + QUADTERM3[t]) + LINTERM3[t];
        fill_three(e, v, i, j, k, OUT3);
      }
}

}  // namespace varnholt::reference::current

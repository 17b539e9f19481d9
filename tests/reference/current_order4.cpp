// Order four of a step: for every sorted tuple l <= i <= j <= k (k innermost), one product per
// split of the four indices into groups, contracted with the previous array of the split's group
// count and summed as
//   OUT4(t, v, l, i, j, k) =
//       ((((((ACC4A(t) + ACC4B(t)) + ACC4C(t)) + ACC4D(t)) + ACC4E(t)) + ACC4F(t)) + ACC4G(t))
//       + LINTERM4(t)
// followed at once by the copy of the column to the other arrangements of (l, i, j, k). In every
// product the groups stand in the order of their first index, so the fastest trailing index of the
// contracted array meets the last factor. A product of three factors is kron(a, kron(b, c)) (b and
// c multiplied first), one of four factors kron(kron(a, b), kron(c, d)).
#include "tests/reference/current_kron_contract.hpp"
#include "tests/reference/current_stages.hpp"

namespace varnholt::reference::current {

void order_four_stage(const Extents& e, std::int64_t v, Workspace& w, const Transition& g,
                      double* OUT4) {
  const std::int64_t N4 = e.N4, N5 = e.N5;
  const std::int64_t P2 = e.pow[2], P3 = e.pow[3], P4 = e.pow[4];
  double* const KRON2A = w.KRON2A.get();
  double* const KRON2B = w.KRON2B.get();
  double* const KRON2C = w.KRON2C.get();
  double* const KRON2D = w.KRON2D.get();
  double* const KRON3A = w.KRON3A.get();
  double* const KRON3B = w.KRON3B.get();
  double* const KRON3C = w.KRON3C.get();
  double* const KRON3D = w.KRON3D.get();
  double* const KRON4 = w.KRON4.get();
  double* const ACC4A = w.ACC4A.get();
  double* const ACC4B = w.ACC4B.get();
  double* const ACC4C = w.ACC4C.get();
  double* const ACC4D = w.ACC4D.get();
  double* const ACC4E = w.ACC4E.get();
  double* const ACC4F = w.ACC4F.get();
  double* const ACC4G = w.ACC4G.get();
  double* const LINTERM4 = w.LINTERM4.get();
  const double* const PREV1 = w.PREV1.get();
  const double* const PREV2 = w.PREV2.get();
  const double* const PREV3 = w.PREV3.get();
  const double* const PREV4 = w.PREV4.get();
  auto x = [&](std::int64_t a) { return g.IN5 + a * N5; };
  auto S = [&](std::int64_t a, std::int64_t b) { return g.IN6 + a * N5 + b * P2; };
  auto T = [&](std::int64_t a, std::int64_t b, std::int64_t c) {
    return g.IN7 + a * N5 + b * P2 + c * P3;
  };
  auto U = [&](std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    return g.IN8 + a * N5 + b * P2 + c * P3 + d * P4;
  };

  for (std::int64_t l = 0; l < N5; ++l)
    for (std::int64_t i = l; i < N5; ++i)
      for (std::int64_t j = i; j < N5; ++j)
        for (std::int64_t k = j; k < N5; ++k) {
          // Four single indices.
          kron(x(j), N5, x(k), N5, KRON2A);
          kron(x(l), N5, x(i), N5, KRON2B);
          kron(KRON2B, P2, KRON2A, P2, KRON4);
          contract(PREV4, N4, P4, KRON4, ACC4A);

          // One pair and two single indices, the pair among (i, j, k) or (l, k).
          kron(x(i), N5, S(j, k), N5, KRON2A);
          kron(x(l), N5, KRON2A, P2, KRON3A);
          kron(S(i, k), N5, x(j), N5, KRON2B);
          kron(x(l), N5, KRON2B, P2, KRON3B);
          kron(x(i), N5, x(j), N5, KRON2C);
          kron(S(l, k), N5, KRON2C, P2, KRON3C);
          kron(S(i, j), N5, x(k), N5, KRON2D);
          kron(x(l), N5, KRON2D, P2, KRON3D);
          add(KRON3A, KRON3B, P3, KRON3B);  // KRON3A + KRON3B
          add(KRON3C, KRON3B, P3, KRON3C);  // KRON3C + (KRON3A + KRON3B)
          add(KRON3D, KRON3C, P3, KRON3D);  // KRON3D + (KRON3C + (KRON3A + KRON3B))
          contract(PREV3, N4, P3, KRON3D, ACC4B);

          // Pairs (l, k), (i, j) and the triple (i, j, k).
          kron(x(l), N5, T(i, j, k), N5, KRON2A);
          kron(S(l, k), N5, S(i, j), N5, KRON2B);
          add(KRON2B, KRON2A, P2, KRON2B);  // KRON2B + KRON2A
          contract(PREV2, N4, P2, KRON2B, ACC4C);

          // Pair (l, j).
          kron(x(i), N5, x(k), N5, KRON2A);
          kron(S(l, j), N5, KRON2A, P2, KRON3A);
          contract(PREV3, N4, P3, KRON3A, ACC4D);

          // Pairs (l, j), (i, k) and the triple (l, j, k).
          kron(S(l, j), N5, S(i, k), N5, KRON2A);
          kron(T(l, j, k), N5, x(i), N5, KRON2B);
          add(KRON2A, KRON2B, P2, KRON2A);  // KRON2A + KRON2B
          contract(PREV2, N4, P2, KRON2A, ACC4E);

          // Pair (l, i).
          kron(x(j), N5, x(k), N5, KRON2A);
          kron(S(l, i), N5, KRON2A, P2, KRON3A);
          contract(PREV3, N4, P3, KRON3A, ACC4F);

          // Pairs (l, i), (j, k) and the triples (l, i, k), (l, i, j).
          kron(S(l, i), N5, S(j, k), N5, KRON2A);
          kron(T(l, i, k), N5, x(j), N5, KRON2B);
          kron(T(l, i, j), N5, x(k), N5, KRON2C);
          add(KRON2A, KRON2B, P2, KRON2B);  // KRON2A + KRON2B
          add(KRON2C, KRON2B, P2, KRON2C);  // KRON2C + (KRON2A + KRON2B)
          contract(PREV2, N4, P2, KRON2C, ACC4G);

          // The whole tuple.
          contract(PREV1, N4, N5, U(l, i, j, k), LINTERM4);

          double* const column = OUT4 + e.out_offset(v, l + i * N5 + j * P2 + k * P3);
          for (std::int64_t t = 0; t < N4; ++t)
            column[t] = ((((((ACC4A[t] + ACC4B[t]) + ACC4C[t]) + ACC4D[t]) + ACC4E[t]) + ACC4F[t]) +
                         ACC4G[t]) +
                        LINTERM4[t];
          fill_four(e, v, l, i, j, k, OUT4);
        }
}

}  // namespace varnholt::reference::current

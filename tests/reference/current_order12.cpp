// Orders one and two of a step.
//
// Order one: OUT1(t, v, j) = contract(PREV1, x[j]), the matrix product PREV1 * IN5 with the
// summation index ascending.
// Order two, for a <= c: OUT2(t, v, a, c) = contract(PREV2, kron(x[a], x[c])) +
// contract(PREV1, S[a,c]). The fast trailing index of PREV2 meets x[c], the slow one x[a]; the
// pair (c, a) is a copy of (a, c).
#include <cstring>

#include "tests/reference/current_kron_contract.hpp"
#include "tests/reference/current_stages.hpp"

namespace varnholt::reference::current {

void order_one_stage(const Extents& e, std::int64_t v, Workspace& w, const Transition& g,
                     double* OUT1) {
  const std::int64_t N4 = e.N4, N5 = e.N5;
  for (std::int64_t j = 0; j < N5; ++j)
    contract(w.PREV1.get(), N4, N5, g.IN5 + j * N5, OUT1 + e.out_offset(v, j));
}

void order_two_stage(const Extents& e, std::int64_t v, Workspace& w, const Transition& g,
                     double* OUT2) {
  const std::int64_t N4 = e.N4, N5 = e.N5;
  double* const kron2 = w.KRON2A.get();
  double* const quad = w.QUADTERM.get();
  double* const lin = w.LINTERM.get();
  for (std::int64_t a = 0; a < N5; ++a) {
    for (std::int64_t c = a; c < N5; ++c) {
      kron(g.IN5 + a * N5, N5, g.IN5 + c * N5, N5, kron2);
      contract(w.PREV2.get(), N4, e.pow[2], kron2, quad);
      contract(w.PREV1.get(), N4, N5, g.IN6 + a * N5 + c * e.pow[2], lin);
      double* const column = OUT2 + e.out_offset(v, a + c * N5);
      for (std::int64_t t = 0; t < N4; ++t)
        column[t] = quad[t] + lin[t];
    }
    for (std::int64_t r = 0; r < a; ++r) {
      if (N4 == 0) break;
      std::memcpy(OUT2 + e.out_offset(v, a + r * N5), OUT2 + e.out_offset(v, r + a * N5),
                  sizeof(double) * N4);
    }
  }
}

}  // namespace varnholt::reference::current

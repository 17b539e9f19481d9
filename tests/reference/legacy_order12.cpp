// Orders one and two of a step for one row.
//
// Order one: OUT1(t, v, j) = sum_a IN5(a, j)*ROWSTATE1(a), accumulated in the output entry itself.
// Order two, for j <= k: OUT2(t, v, j, k) = Q + L with Q = sum_a (sum_b IN5(b, k)*ROWSTATE2(a, b))
// * IN5(a, j) and L = sum_a ROWSTATE1(a)*IN6(a, j, k); (k, j) receives the same value, so IN6 is
// read only with its trailing indices in order.
#include "tests/reference/legacy_row_state.hpp"

namespace varnholt::reference::legacy {

void order_one_stage(const Extents& e, std::int64_t t, std::int64_t v, const RowState& s,
                     const Transition& g, double* OUT1) {
  const std::int64_t N5 = e.N5;
  for (std::int64_t j = 0; j < N5; ++j)
    OUT1[e.out_offset(t, v, j)] = 0.0;
  for (std::int64_t a = 0; a < N5; ++a)
    for (std::int64_t j = 0; j < N5; ++j) {
      double& out = OUT1[e.out_offset(t, v, j)];
      out = out + g.IN5[a + j * N5] * s.ROWSTATE1[a];
    }
}

void order_two_stage(const Extents& e, std::int64_t t, std::int64_t v, const RowState& s,
                     const Transition& g, double* OUT2) {
  const std::int64_t N5 = e.N5;
  for (std::int64_t j = 0; j < N5; ++j)
    for (std::int64_t k = j; k < N5; ++k) {
      const double Q = two_groups(N5, s.ROWSTATE2.get(), g.col5(j), g.col5(k));
      const double L = one_group(N5, s.ROWSTATE1.get(), g.col6(j, k));
      const double value = Q + L;
      OUT2[e.out_offset(t, v, j + k * N5)] = value;
      OUT2[e.out_offset(t, v, k + j * N5)] = value;
    }
}

}  // namespace varnholt::reference::legacy

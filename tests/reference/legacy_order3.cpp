// Order three of a step for one row: every nondecreasing triple j <= k <= l is the sum of the five
// partition terms of the positions (j, k, l), added in this order:
//   T1 {j}{k}{l}    sum_c (sum_a (sum_b IN5(b,k)*ROWSTATE3(a,b,c)) * IN5(a,j)) * IN5(c,l)
//   T2 {j}{k,l}     sum_a (sum_b IN6(b,k,l)*ROWSTATE2(a,b)) * IN5(a,j)
//   T3 {j,l}{k}     sum_a (sum_b IN5(b,k)*ROWSTATE2(a,b)) * IN6(a,j,l)
//   T4 {j,k}{l}     sum_a (sum_b IN5(b,l)*ROWSTATE2(a,b)) * IN6(a,j,k)
//   T5 {j,k,l}      sum_a ROWSTATE1(a)*IN7(a,j,k,l)
// and is copied to every ordering of the triple, so IN6 and IN7 are read only at sorted indices.
#include "tests/reference/legacy_row_state.hpp"

namespace varnholt::reference::legacy {

namespace {

double order_three_value(std::int64_t N5, const RowState& s, const Transition& g, std::int64_t j,
                         std::int64_t k, std::int64_t l) {
  const double* S2 = s.ROWSTATE2.get();
  const double T1 = three_groups(N5, s.ROWSTATE3.get(), g.col5(j), g.col5(k), g.col5(l));
  const double T2 = two_groups(N5, S2, g.col5(j), g.col6(k, l));
  const double T3 = two_groups(N5, S2, g.col6(j, l), g.col5(k));
  const double T4 = two_groups(N5, S2, g.col6(j, k), g.col5(l));
  const double T5 = one_group(N5, s.ROWSTATE1.get(), g.col7(j, k, l));
  return (((T1 + T2) + T3) + T4) + T5;
}

}  // namespace

void order_three_stage(const Extents& e, std::int64_t t, std::int64_t v, const RowState& s,
                       const Transition& g, double* OUT3) {
  const std::int64_t N5 = e.N5;
  auto store = [&](std::int64_t x, std::int64_t y, std::int64_t z, double value) {
    OUT3[e.out_offset(t, v, x + (y + z * N5) * N5)] = value;
  };
  for (std::int64_t j = 0; j < N5; ++j)
    for (std::int64_t k = j; k < N5; ++k)
      for (std::int64_t l = k; l < N5; ++l) {
        const double value = order_three_value(N5, s, g, j, k, l);
        // All six orderings; with repeated indices some coincide and are written more than once.
        store(j, k, l, value);
        store(j, l, k, value);
        store(k, j, l, value);
        store(k, l, j, value);
        store(l, j, k, value);
        store(l, k, j, value);
      }
}

}  // namespace varnholt::reference::legacy

// Order four of a step for one row: every ordered tuple (j, k, l, m) is computed on its own, each
// position keeping its index, as the sum of the fifteen partition terms added in this order:
//   T1  {j}{k}{l}{m}   T2  {j}{k}{l,m}   T3  {j}{k,m}{l}   T4  {j,m}{k}{l}   T5  {j}{k,l}{m}
//   T6  {j}{k,l,m}     T7  {j,m}{k,l}    T8  {j,l}{k}{m}   T9  {j,l}{k,m}    T10 {j,l,m}{k}
//   T11 {j,k}{l}{m}    T12 {j,k}{l,m}    T13 {j,k,m}{l}    T14 {j,k,l}{m}    T15 {j,k,l,m}
// The groups of a partition, ordered by their first position, take the state's indices a, b, c, d
// in turn; a group of one position contributes IN5(index, position), a larger group IN6, IN7 or
// IN8 at (index, its positions in increasing order). Nothing is shared between tuples, so every
// ordering of IN6, IN7 and IN8 is read and the slot is not forced symmetric.
#include "tests/reference/legacy_row_state.hpp"

namespace varnholt::reference::legacy {

namespace {

double order_four_value(std::int64_t N5, const RowState& s, const Transition& g, std::int64_t j,
                        std::int64_t k, std::int64_t l, std::int64_t m) {
  const double* S1 = s.ROWSTATE1.get();
  const double* S2 = s.ROWSTATE2.get();
  const double* S3 = s.ROWSTATE3.get();
  const double* S4 = s.ROWSTATE4.get();
  const double T1 = four_groups(N5, S4, g.col5(j), g.col5(k), g.col5(l), g.col5(m));
  const double T2 = three_groups(N5, S3, g.col5(j), g.col5(k), g.col6(l, m));
  const double T3 = three_groups(N5, S3, g.col5(j), g.col6(k, m), g.col5(l));
  const double T4 = three_groups(N5, S3, g.col6(j, m), g.col5(k), g.col5(l));
  const double T5 = three_groups(N5, S3, g.col5(j), g.col6(k, l), g.col5(m));
  const double T6 = two_groups(N5, S2, g.col5(j), g.col7(k, l, m));
  const double T7 = two_groups(N5, S2, g.col6(j, m), g.col6(k, l));
  const double T8 = three_groups(N5, S3, g.col6(j, l), g.col5(k), g.col5(m));
  const double T9 = two_groups(N5, S2, g.col6(j, l), g.col6(k, m));
  const double T10 = two_groups(N5, S2, g.col7(j, l, m), g.col5(k));
  const double T11 = three_groups(N5, S3, g.col6(j, k), g.col5(l), g.col5(m));
  const double T12 = two_groups(N5, S2, g.col6(j, k), g.col6(l, m));
  const double T13 = two_groups(N5, S2, g.col7(j, k, m), g.col5(l));
  const double T14 = two_groups(N5, S2, g.col7(j, k, l), g.col5(m));
  const double T15 = one_group(N5, S1, g.col8(j, k, l, m));
  double value = T1 + T2;
  value = value + T3;
  value = value + T4;
  value = value + T5;
  value = value + T6;
  value = value + T7;
  value = value + T8;
  value = value + T9;
  value = value + T10;
  value = value + T11;
  value = value + T12;
  value = value + T13;
  value = value + T14;
  value = value + T15;
  return value;
}

}  // namespace

void order_four_stage(const Extents& e, std::int64_t t, std::int64_t v, const RowState& s,
                      const Transition& g, double* OUT4) {
  const std::int64_t N5 = e.N5;
  for (std::int64_t m = 0; m < N5; ++m)
    for (std::int64_t l = 0; l < N5; ++l)
      for (std::int64_t k = 0; k < N5; ++k)
        for (std::int64_t j = 0; j < N5; ++j)
          OUT4[e.out_offset(t, v, j + (k + (l + m * N5) * N5) * N5)] =
              order_four_value(N5, s, g, j, k, l, m);
}

}  // namespace varnholt::reference::legacy

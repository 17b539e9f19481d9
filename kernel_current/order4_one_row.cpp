// Order four with one row (N4 = 1): lanes across tuples, kGroupTuples consecutive sorted tuples
// (l <= i <= j <= k, k fastest) per group, padding only in the last group.
//
// With one row no weight is used twice, so each pair costs two multiplies: the weight, rounded as
// a packed panel would hold it, and its product with the previous value. Every table is a lane
// table [m][kGroupTuples], one value per tuple: the single-index columns are gathered once per
// group, the pair tables formed from them in vectors, so the tables cost about 1/N5^2 of the
// arithmetic. The short PREV2 weights are formed in registers inside their sums, never stored. The
// four tables of the PREV3 sum ACC4B (PA..PD) are in quad layout, so that sum runs one quad of
// tuples at a time from L1.
//
// The weights and their grouping are those of order4.cpp; every sum runs from +0 over its
// summation index ascending (s = (c, d) or c outer, f = (a, b) inner).
#include <algorithm>
#include <array>
#include <vector>

#include "kernel_common/sorted_tuples.hpp"
#include "kernel_current/stage_layouts.hpp"
#include "kernel_current/stages.hpp"
#include "varnholt/interrupt.hpp"

namespace varnholt::current {

void order_four_one_row(const StageContext& sc, std::int64_t v, double* OUT4) {
  const Extents& e = sc.e;
  const TileKernels& K = sc.tiles;
  const std::int64_t N5 = e.N5, P2 = e.pow[2], P3 = e.pow[3];
  Carver carver(sc.w.arena.get(), kGroupTuples);
  const OrderFourOneRowArrays s(carver, e);
  double *XL = s.XL, *XI = s.XI, *XJ = s.XJ, *XK = s.XK;
  double *SLK = s.SLK, *SIJ = s.SIJ, *SLJ = s.SLJ, *SIK = s.SIK, *SLI = s.SLI, *SJK = s.SJK;
  double *TIJK = s.TIJK, *TLJK = s.TLJK, *TLIJ = s.TLIJ, *TLIK = s.TLIK, *U = s.U;
  double *LP = s.LP, *RP = s.RP, *PIK = s.PIK, *PA = s.PA, *PB = s.PB, *PC = s.PC, *PD = s.PD;
  double* const acc = s.acc;

  const TransitionColumns tc{sc.g, e};
  const double *PREV1 = sc.PREV1, *PREV2 = sc.PREV2;
  const double *PREV3 = sc.PREV3, *PREV4 = sc.PREV4;

  // (l, i, j, k), l <= i <= j <= k, in rank order.
  const std::vector<std::array<std::int64_t, 4>> tuples = common::sorted_tuple_list<4>(N5);
  const std::int64_t T = static_cast<std::int64_t>(tuples.size());

  for (std::int64_t t0 = 0; t0 < T; t0 += kGroupTuples) {
    poll_interrupt();
    // Lane n holds tuple t0 + n; padding lanes repeat the group's first tuple.
    const std::int64_t live = std::min<std::int64_t>(kGroupTuples, T - t0);
    std::int64_t l[kGroupTuples], i[kGroupTuples], j[kGroupTuples], k[kGroupTuples];
    for (int n = 0; n < kGroupTuples; ++n) {
      const auto& t = tuples[t0 + (n < live ? n : 0)];
      l[n] = t[0], i[n] = t[1], j[n] = t[2], k[n] = t[3];
    }
    // The next group's U and T columns lie far apart in large arrays: fetch them ahead while
    // this group computes.
    for (std::int64_t t = t0 + kGroupTuples; t < std::min(T, t0 + 2 * kGroupTuples); ++t) {
      const auto [tl, ti, tj, tk] = tuples[t];
      const double* cols[5] = {tc.U(tl, ti, tj, tk), tc.T(ti, tj, tk), tc.T(tl, tj, tk),
                               tc.T(tl, ti, tj), tc.T(tl, ti, tk)};
      for (const double* c : cols)
        for (std::int64_t m = 0; m < N5; m += 8)
          __builtin_prefetch(c + m);
    }
    gather_lanes(N5, XL, [&](int n) { return tc.x(l[n]); });
    gather_lanes(N5, XI, [&](int n) { return tc.x(i[n]); });
    gather_lanes(N5, XJ, [&](int n) { return tc.x(j[n]); });
    gather_lanes(N5, XK, [&](int n) { return tc.x(k[n]); });
    gather_lanes(N5, SLK, [&](int n) { return tc.S(l[n], k[n]); });
    gather_lanes(N5, SIJ, [&](int n) { return tc.S(i[n], j[n]); });
    gather_lanes(N5, SLJ, [&](int n) { return tc.S(l[n], j[n]); });
    gather_lanes(N5, SIK, [&](int n) { return tc.S(i[n], k[n]); });
    gather_lanes(N5, SLI, [&](int n) { return tc.S(l[n], i[n]); });
    gather_lanes(N5, SJK, [&](int n) { return tc.S(j[n], k[n]); });
    gather_lanes(N5, TIJK, [&](int n) { return tc.T(i[n], j[n], k[n]); });
    gather_lanes(N5, TLJK, [&](int n) { return tc.T(l[n], j[n], k[n]); });
    gather_lanes(N5, TLIJ, [&](int n) { return tc.T(l[n], i[n], j[n]); });
    gather_lanes(N5, TLIK, [&](int n) { return tc.T(l[n], i[n], k[n]); });
    gather_lanes(N5, U, [&](int n) { return tc.U(l[n], i[n], j[n], k[n]); });
    K.pair_table(N5, XL, XI, LP);
    K.pair_table(N5, XJ, XK, RP);
    K.pair_table(N5, XI, XK, PIK);
    K.quad_table(N5, XI, SJK, PA);
    K.quad_table(N5, SIK, XJ, PB);
    K.quad_table(N5, XI, XJ, PC);
    K.quad_table(N5, SIJ, XK, PD);

    K.kron16(P2, P2, LP, RP, PREV4, acc);
    K.four16(N5, P2, XL, SLK, PA, PB, PC, PD, PREV3, acc + kGroupTuples);
    K.pair_dot2(N5, SLK, SIJ, XL, TIJK, PREV2, acc + 2 * kGroupTuples);
    K.kron16(N5, P2, SLJ, PIK, PREV3, acc + 3 * kGroupTuples);
    K.pair_dot2(N5, SLJ, SIK, TLJK, XI, PREV2, acc + 4 * kGroupTuples);
    K.kron16(N5, P2, SLI, RP, PREV3, acc + 5 * kGroupTuples);
    K.pair_dot3(N5, TLIJ, XK, SLI, SJK, TLIK, XJ, PREV2, acc + 6 * kGroupTuples);
    K.dot16(N5, U, PREV1, acc + 7 * kGroupTuples);
    for (int n = 0; n < live; ++n) {
      double sum = acc[n];
      for (int term = 1; term < OrderFourOneRowArrays::kTerms; ++term)
        sum = sum + acc[term * kGroupTuples + n];
      OUT4[e.out_offset(v, l[n] + i[n] * N5 + j[n] * P2 + k[n] * P3)] = sum;
    }
  }
  fill_arrangements(e, v, 4, OUT4);
}

}  // namespace varnholt::current

// Order three with one row (N4 = 1): lanes across kGroupTuples consecutive sorted triples
// (i <= j <= k, k fastest), padding only in the last group, as in order4_one_row.cpp. The weights
// and their grouping are those of order3.cpp:
//   ACC3      x_i(c) * (x_j(b)*x_k(a)), the pair table kron(x[j], x[k]) rounded first
//   QUADTERM3 S_ij(b)*x_k(a) + (x_i(b)*S_jk(a) + S_ik(b)*x_j(a)), formed inside its sum
//   LINTERM3  T[i,j,k]
// each summed from +0 over its index ascending; OUT3 = (ACC3 + QUADTERM3) + LINTERM3.
#include <algorithm>
#include <array>
#include <vector>

#include "kernel_current/stage_layouts.hpp"
#include "kernel_current/stages.hpp"
#include "varnholt/interrupt.hpp"

namespace varnholt::current {

void order_three_one_row(const StageContext& sc, std::int64_t v, double* OUT3) {
  const Extents& e = sc.e;
  const TileKernels& K = sc.tiles;
  const std::int64_t N5 = e.N5, P2 = e.pow[2];
  Carver carver(sc.w.arena.get(), kGroupTuples);
  const OrderThreeOneRowArrays s(carver, e);
  double *XI = s.XI, *XJ = s.XJ, *XK = s.XK, *SIJ = s.SIJ, *SJK = s.SJK, *SIK = s.SIK;
  double *TIJK = s.TIJK, *const RP = s.RP, *const acc = s.acc;

  const TransitionColumns tc{sc.g, e};

  std::vector<std::array<std::int64_t, 3>> triples;  // (i, j, k), i <= j <= k
  for (std::int64_t i = 0; i < N5; ++i)
    for (std::int64_t j = i; j < N5; ++j)
      for (std::int64_t k = j; k < N5; ++k)
        triples.push_back({i, j, k});
  const std::int64_t T = static_cast<std::int64_t>(triples.size());

  for (std::int64_t t0 = 0; t0 < T; t0 += kGroupTuples) {
    poll_interrupt();
    // Lane n holds triple t0 + n; padding lanes repeat the group's first triple.
    const std::int64_t live = std::min<std::int64_t>(kGroupTuples, T - t0);
    std::int64_t i[kGroupTuples], j[kGroupTuples], k[kGroupTuples];
    for (int n = 0; n < kGroupTuples; ++n) {
      const auto& t = triples[t0 + (n < live ? n : 0)];
      i[n] = t[0], j[n] = t[1], k[n] = t[2];
    }
    gather_lanes(N5, XI, [&](int n) { return tc.x(i[n]); });
    gather_lanes(N5, XJ, [&](int n) { return tc.x(j[n]); });
    gather_lanes(N5, XK, [&](int n) { return tc.x(k[n]); });
    gather_lanes(N5, SIJ, [&](int n) { return tc.S(i[n], j[n]); });
    gather_lanes(N5, SJK, [&](int n) { return tc.S(j[n], k[n]); });
    gather_lanes(N5, SIK, [&](int n) { return tc.S(i[n], k[n]); });
    gather_lanes(N5, TIJK, [&](int n) { return sc.g.IN7 + (i[n] + j[n] * N5 + k[n] * P2) * N5; });
    K.pair_table(N5, XJ, XK, RP);

    K.kron16(N5, P2, XI, RP, sc.PREV3, acc);
    K.pair_dot3(N5, SIJ, XK, XI, SJK, SIK, XJ, sc.PREV2, acc + kGroupTuples);
    K.dot16(N5, TIJK, sc.PREV1, acc + 2 * kGroupTuples);
    for (int n = 0; n < live; ++n)
      OUT3[e.out_offset(v, i[n] + j[n] * N5 + k[n] * P2)] =
          (acc[n] + acc[kGroupTuples + n]) + acc[2 * kGroupTuples + n];
  }
  fill_arrangements(e, v, 3, OUT3);
}

}  // namespace varnholt::current

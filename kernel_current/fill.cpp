// Symmetric fill of one computed slot: every arrangement of an index tuple receives, unchanged,
// the column of its sorted arrangement. Copies read only sorted columns, which no copy writes,
// so their order does not matter; over the slot every position is written exactly once.
#include <algorithm>

#include "kernel_current/stages.hpp"

namespace varnholt::current {

namespace {

inline void order_pair(std::int64_t& a, std::int64_t& b) {
  const std::int64_t lo = std::min(a, b);
  b = std::max(a, b);
  a = lo;
}

// Flat index of the ascending arrangement of the K digits d (d[0] fastest).
template <int K>
inline std::int64_t sorted_flat(std::int64_t N5, const std::int64_t* d) {
  std::int64_t s[4] = {d[0], d[1], K > 2 ? d[2] : 0, K > 3 ? d[3] : 0};
  if (K == 2) {
    order_pair(s[0], s[1]);
  } else if (K == 3) {
    order_pair(s[0], s[1]), order_pair(s[1], s[2]), order_pair(s[0], s[1]);
  } else {
    order_pair(s[0], s[1]), order_pair(s[2], s[3]), order_pair(s[0], s[2]);
    order_pair(s[1], s[3]), order_pair(s[1], s[2]);
  }
  std::int64_t flat = 0;
  for (int r = K - 1; r >= 0; --r)
    flat = flat * N5 + s[r];
  return flat;
}

template <int K>
void fill(const Extents& e, std::int64_t v, double* OUT) {
  const std::int64_t N4 = e.N4, N5 = e.N5;
  std::int64_t idx[4] = {0, 0, 0, 0};  // idx[0] fastest
  for (std::int64_t p = 0; p < e.pow[K]; ++p) {
    const std::int64_t source = sorted_flat<K>(N5, idx);
    if (N4 == 1) {
      // One row: a sorted position copies onto itself, cheaper than a branch on the pattern.
      OUT[e.out_offset(v, p)] = OUT[e.out_offset(v, source)];
    } else if (source != p) {
      const double* src = OUT + e.out_offset(v, source);
      double* dst = OUT + e.out_offset(v, p);
      for (std::int64_t t = 0; t < N4; ++t)
        dst[t] = src[t];
    }
    for (int r = 0; r < K && ++idx[r] == N5; ++r)
      idx[r] = 0;
  }
}

}  // namespace

void fill_arrangements(const Extents& e, std::int64_t v, int k, double* OUT) {
  if (e.N4 == 0) return;
  if (k == 2) fill<2>(e, v, OUT);
  if (k == 3) fill<3>(e, v, OUT);
  if (k == 4) fill<4>(e, v, OUT);
}

}  // namespace varnholt::current

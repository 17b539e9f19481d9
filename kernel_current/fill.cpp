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

// Flat index of the ascending arrangement of the k digits d (d[0] fastest).
inline std::int64_t sorted_flat(int k, std::int64_t N5, const std::int64_t* d) {
  std::int64_t s[4] = {d[0], d[1], d[2], d[3]};
  if (k == 2) {
    order_pair(s[0], s[1]);
  } else if (k == 3) {
    order_pair(s[0], s[1]), order_pair(s[1], s[2]), order_pair(s[0], s[1]);
  } else {
    order_pair(s[0], s[1]), order_pair(s[2], s[3]), order_pair(s[0], s[2]);
    order_pair(s[1], s[3]), order_pair(s[1], s[2]);
  }
  std::int64_t flat = 0;
  for (int r = k - 1; r >= 0; --r)
    flat = flat * N5 + s[r];
  return flat;
}

}  // namespace

void fill_arrangements(const Extents& e, std::int64_t v, int k, double* OUT) {
  if (e.N4 == 0) return;
  const std::int64_t N4 = e.N4, N5 = e.N5;
  std::int64_t idx[4] = {0, 0, 0, 0};  // idx[0] fastest
  for (std::int64_t p = 0; p < e.pow[k]; ++p) {
    const std::int64_t source = sorted_flat(k, N5, idx);
    if (source != p) {
      const double* src = OUT + e.out_offset(v, source);
      double* dst = OUT + e.out_offset(v, p);
      for (std::int64_t t = 0; t < N4; ++t)
        dst[t] = src[t];
    }
    for (int r = 0; r < k && ++idx[r] == N5; ++r)
      idx[r] = 0;
  }
}

}  // namespace varnholt::current

// Symmetric fill of one computed slot: every arrangement of an index tuple receives, unchanged,
// the column of its sorted arrangement. Copies read only sorted columns, which no copy writes,
// so their order does not matter; over the slot every position is written exactly once.
#include <cstring>
#include <utility>

#include "kernel_current/stages.hpp"

namespace varnholt::current {

void fill_arrangements(const Extents& e, std::int64_t v, int k, double* OUT) {
  if (e.N4 == 0) return;
  const std::int64_t N5 = e.N5;
  std::int64_t idx[4] = {0, 0, 0, 0};  // idx[0] fastest
  for (std::int64_t p = 0; p < e.pow[k]; ++p) {
    std::int64_t s[4] = {idx[0], idx[1], idx[2], idx[3]};
    for (int a = 1; a < k; ++a)
      for (int b = a; b > 0 && s[b - 1] > s[b]; --b)
        std::swap(s[b - 1], s[b]);
    std::int64_t source = 0;
    for (int r = k - 1; r >= 0; --r)
      source = source * N5 + s[r];
    if (source != p)
      std::memcpy(OUT + e.out_offset(v, p), OUT + e.out_offset(v, source), sizeof(double) * e.N4);
    for (int r = 0; r < k && ++idx[r] == N5; ++r)
      idx[r] = 0;
  }
}

}  // namespace varnholt::current

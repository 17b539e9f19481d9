// Weight-panel loops shared by the per-path files: included by each, compiled with that file's
// flags (internal linkage, so the copies never mix). The slow-index factors are spread over a
// pattern of four rows, so each inner loop runs over contiguous elements and vectorises.
#pragma once

#include <cstdint>

#include "kernel_current/microkernel.hpp"

namespace varnholt::current {
namespace {

inline void spread(int nr, const double* hi, double* pattern) {
  for (int r = 0; r < 4; ++r)
    for (int n = 0; n < nr; ++n)
      pattern[r * nr + n] = hi[n];
}

inline void scale_rows_loop(std::int64_t nrows, int nr, const double* hi, const double* lo,
                            double* out) {
  double pattern[4 * kMaxPanelColumns];
  spread(nr, hi, pattern);
  const std::int64_t block = 4 * nr;
  std::int64_t m = 0;
  const std::int64_t full = (nrows / 4) * block;
  for (; m < full; m += block)
    for (std::int64_t u = 0; u < block; ++u)
      out[m + u] = pattern[u] * lo[m + u];
  for (std::int64_t u = 0; m + u < nrows * nr; ++u)
    out[m + u] = pattern[u] * lo[m + u];
}

inline void sum_of_four_loop(std::int64_t nrows, int nr, const double* hi1, const double* hi2,
                             const double* lo1, const double* lo2, const double* lo3,
                             const double* lo4, double* out) {
  double p1[4 * kMaxPanelColumns], p2[4 * kMaxPanelColumns];
  spread(nr, hi1, p1);
  spread(nr, hi2, p2);
  const std::int64_t block = 4 * nr;
  const std::int64_t total = nrows * nr;
  for (std::int64_t m = 0; m < total; m += block) {
    const std::int64_t len = total - m < block ? total - m : block;
    for (std::int64_t u = 0; u < len; ++u) {
      const std::int64_t x = m + u;
      out[x] = p1[u] * lo4[x] + (p2[u] * lo3[x] + (p1[u] * lo1[x] + p1[u] * lo2[x]));
    }
  }
}

}  // namespace
}  // namespace varnholt::current

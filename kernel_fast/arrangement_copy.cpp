#include "kernel_fast/arrangement_copy.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kernel_common/copy_doubles.hpp"
#include "kernel_fast/tuning.hpp"

namespace varnholt::fast {

namespace {

// Copies a run of output elements. The arrangements are written once and not read back within
// the call, so on x86-64 the copy streams past the caches.
void copy_column(double* dst, const double* src, std::int64_t count) {
#if defined(__SSE2__)
  // Whole cache lines stream; the partial lines at either end take ordinary stores, so that no
  // line is written to memory in pieces.
  std::int64_t t = 0;
  while (t < count && (reinterpret_cast<std::uintptr_t>(dst + t) & 63) != 0) {
    dst[t] = src[t];
    ++t;
  }
  for (; t + 8 <= count; t += 8)
    for (int m = 0; m < 8; m += 2)
      _mm_stream_pd(dst + t + m, _mm_loadu_pd(src + t + m));
  for (; t < count; ++t)
    dst[t] = src[t];
#else
  copy_doubles(dst, src, count);
#endif
}

}  // namespace

void copy_arrangements(const Tuples& t, int k, double* out, std::int64_t rows, std::int64_t slots,
                       std::int64_t v0, std::int64_t v1, std::int64_t f0, std::int64_t f1) {
  const std::int64_t column = rows * slots, first = rows * v0, count = rows * (v1 - v0);
  for (std::int64_t f = f0; f < f1; ++f) {
    const std::int64_t c = t.canon[k][t.rank[k][f]];
    if (c != f) copy_column(out + f * column + first, out + c * column + first, count);
  }
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

SlotRuns computed_runs(const std::int64_t* keep, std::int64_t slots) {
  SlotRuns runs;
  for (std::int64_t m = 0; m < slots; ++m) {
    if (keep[m] == 0) continue;
    if (!runs.empty() && runs.back().second == m)
      runs.back().second = m + 1;
    else
      runs.push_back({m, m + 1});
  }
  return runs;
}

ArrangementCopy::ArrangementCopy(const Tuples& t, int order, double* const* D, std::int64_t rows,
                                 std::int64_t slots, SlotRuns runs)
    : t_(t), D_(D), rows_(rows), slots_(slots), runs_(std::move(runs)) {
  for (int k = 1; k <= kMaxOrder; ++k) {
    const bool copies = k >= 2 && k <= order && D[k] != nullptr && !runs_.empty();
    first_item_[k + 1] =
        first_item_[k] + (copies ? (t.full[k] + kCopyColumnsPerItem - 1) / kCopyColumnsPerItem : 0);
  }
}

void ArrangementCopy::run(std::int64_t item) const {
  int k = 2;
  while (item >= first_item_[k + 1])
    ++k;
  const std::int64_t f0 = (item - first_item_[k]) * kCopyColumnsPerItem;
  const std::int64_t f1 = std::min(t_.full[k], f0 + kCopyColumnsPerItem);
  for (const auto& run : runs_)
    copy_arrangements(t_, k, D_[k], rows_, slots_, run.first, run.second, f0, f1);
}

}  // namespace varnholt::fast

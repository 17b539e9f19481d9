// The dimensions of a call as every kernel reads them.
#pragma once

#include <cstdint>

namespace varnholt {

// Negative extents count as zero, as array creation counts them.
inline std::int64_t clamped_extent(std::int64_t x) { return x > 0 ? x : 0; }

// The N1 + N2 slots, saturated: a direct caller may pass extreme values with nothing to write.
inline std::int64_t slot_count(std::int64_t N1, std::int64_t N2) {
  std::int64_t slots;
  if (__builtin_add_overflow(N1, N2, &slots)) slots = N1 > 0 ? INT64_MAX : 0;
  return clamped_extent(slots);
}

// N3 <= 1 computes order one only; 4 and above compute all four orders.
inline int highest_order(std::int64_t N3) {
  return N3 <= 1 ? 1 : (N3 >= 4 ? 4 : static_cast<int>(N3));
}

}  // namespace varnholt

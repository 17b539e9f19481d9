#include "kernel_current/extents.hpp"

#include "kernel_common/call_extents.hpp"

namespace varnholt::current {

Extents make_extents(std::int64_t N1, std::int64_t N2, std::int64_t N4, std::int64_t N5) {
  Extents e;
  e.N4 = clamped_extent(N4);
  e.N5 = clamped_extent(N5);
  e.slots = slot_count(N1, N2);
  // Saturated: with no row the powers of a huge N5 are never used, and must not overflow.
  for (int k = 1; k < 6; ++k)
    if (__builtin_mul_overflow(e.pow[k - 1], e.N5, &e.pow[k])) e.pow[k] = INT64_MAX;
  return e;
}

}  // namespace varnholt::current

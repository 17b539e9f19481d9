#include "kernel_current/extents.hpp"

namespace varnholt::current {

Extents make_extents(std::int64_t N1, std::int64_t N2, std::int64_t N4, std::int64_t N5) {
  Extents e;
  e.N4 = N4 > 0 ? N4 : 0;
  e.N5 = N5 > 0 ? N5 : 0;
  std::int64_t slots;
  if (__builtin_add_overflow(N1, N2, &slots)) slots = N1 > 0 ? INT64_MAX : 0;
  e.slots = slots > 0 ? slots : 0;
  // Saturated: with no row the powers of a huge N5 are never used, and must not overflow.
  for (int k = 1; k < 6; ++k)
    if (__builtin_mul_overflow(e.pow[k - 1], e.N5, &e.pow[k])) e.pow[k] = INT64_MAX;
  return e;
}

}  // namespace varnholt::current

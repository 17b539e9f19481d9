#include "kernel_current/extents.hpp"

namespace varnholt::current {

Extents make_extents(const CallFrame& f) {
  Extents e;
  e.N4 = f.N4;
  e.N5 = f.N5;
  e.slots = f.slots;
  // Saturated: with no row the powers of a huge N5 are never used, and must not overflow.
  for (int k = 1; k < kThirteenInputMaxOrder + 2; ++k)
    if (__builtin_mul_overflow(e.pow[k - 1], e.N5, &e.pow[k])) e.pow[k] = INT64_MAX;
  return e;
}

}  // namespace varnholt::current

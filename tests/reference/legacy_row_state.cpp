/*
 * Turns a call's raw dimensions into clamped, saturating extents, then sizes the four derivative
 * arrays of one row from them.
 */
#include "tests/reference/legacy_row_state.hpp"

namespace varnholt::reference::legacy {

Extents make_extents(std::int64_t N1, std::int64_t N2, std::int64_t N4, std::int64_t N5) {
  Extents e;
  e.N4 = N4 > 0 ? N4 : 0;
  e.N5 = N5 > 0 ? N5 : 0;
  // Saturated: extreme values that the entry layer would reject must not overflow here.
  std::int64_t slots;
  if (__builtin_add_overflow(N1, N2, &slots)) slots = N1 > 0 ? INT64_MAX : 0;
  e.slots = slots > 0 ? slots : 0;
  // Runs upwards because each power builds on the last; a saturated one stays saturated, as
  // overflow needs N5 of at least 2.
  for (int k = 1; k <= 4; ++k)
    if (__builtin_mul_overflow(e.pow[k - 1], e.N5, &e.pow[k])) e.pow[k] = INT64_MAX;
  return e;
}

RowState allocate_row_state(const Extents& e) {
  RowState s;
  s.ROWSTATE1.reset(new double[e.pow[1]]);
  s.ROWSTATE2.reset(new double[e.pow[2]]);
  s.ROWSTATE3.reset(new double[e.pow[3]]);
  s.ROWSTATE4.reset(new double[e.pow[4]]);
  return s;
}

}  // namespace varnholt::reference::legacy

/*
 * Sorts slot indices by steps kept, then skips the leading zero-step slots.
 */
#include "kernel_common/kept_slots.hpp"

#include <algorithm>
#include <numeric>

namespace varnholt {

KeptSlots kept_slots(const std::int64_t* keep, std::int64_t slots) {
  KeptSlots k;
  k.slot.resize(static_cast<std::size_t>(slots));
  std::iota(k.slot.begin(), k.slot.end(), 0);
  std::stable_sort(k.slot.begin(), k.slot.end(),
                   [&](std::int64_t a, std::int64_t b) { return keep[a] < keep[b]; });
  // With keep {2, 0, 1}, slot is {1, 2, 0} and first 1; all zeros leave first == slots.
  while (k.first < k.slot.size() && keep[k.slot[k.first]] == 0)
    ++k.first;
  return k;
}

}  // namespace varnholt

// Which step each output slot keeps: keep[m] is the number of steps behind slot m (0 for the
// given arrays). A run of steps walks the slots ordered by the step they keep.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnholt {

// The slots ordered by the step they keep (the slots of one step ascending), and where those of
// the first step begin.
struct KeptSlots {
  std::vector<std::int64_t> slot;
  std::size_t first = 0;
};

KeptSlots kept_slots(const std::int64_t* keep, std::int64_t slots);

}  // namespace varnholt

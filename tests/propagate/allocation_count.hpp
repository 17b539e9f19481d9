// Heap allocations through operator new on the calling thread, counted while counting is on.
#pragma once

namespace varnholt::testing {

void start_counting_allocations();
// Stops counting and returns the allocations since the start.
long stop_counting_allocations();

}  // namespace varnholt::testing

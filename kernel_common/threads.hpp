// How a caller names a thread count, the same for every function (the fourteenth input of
// Varnholt_fast_Mex, the Threads option of the calls by name, the threads of the Python package
// and of the C++ and C interfaces):
//   a count from 1 to kMaxThreads runs that many threads, the calling thread included;
//   a larger count runs kMaxThreads;
//   a count below 1 names none: the call runs on its own choice for its work (one thread for a
//   small call), at most the processors this process may use (its affinity mask and CPU quota)
//   and kMaxThreads.
// The entries read the count as named (named_threads); each call's planner resolves it once into
// the call's context by the one rule, compute::call_threads (compute/thread_count.hpp).
#pragma once

namespace varnholt {

constexpr int kMaxThreads = 256;

// The count a caller names (a whole number, or one already truncated toward zero): 0 for none
// (below 1, or NaN), else at most kMaxThreads.
inline int named_threads(double count) {
  return !(count >= 1) ? 0 : count > kMaxThreads ? kMaxThreads : static_cast<int>(count);
}

}  // namespace varnholt

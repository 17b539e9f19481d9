// The one rule for thread counts, kept by every entry (the fourteenth input of
// Varnholt_fast_Mex, the Threads option of varnholt_propagate, the threads of the Python package)
// and by varnholt::propagate and fast::MOMENTKERNEL:
//   a count from 1 to kMaxThreads runs that many threads, the calling thread included;
//   a larger count runs kMaxThreads;
//   a count below 1 names none: the call runs on the fast library's choice for it
//   (fast::default_threads(N1, ..., N5), from a model of the call's time: one thread for a small
//   call, the processor count at most), kMaxThreads at most.
// Only the fast kernel shares a call among threads. The entries hand it the count as named
// (named_threads); the fast kernel resolves it once per call (threads_to_run), with its own
// choice where none is named.
#pragma once

#include <algorithm>

namespace varnholt {

constexpr int kMaxThreads = 256;

// The count a caller names (a whole number, or one already truncated toward zero): 0 for none
// (below 1, or NaN), else at most kMaxThreads.
inline int named_threads(double count) {
  return !(count >= 1) ? 0 : count > kMaxThreads ? kMaxThreads : static_cast<int>(count);
}

// The threads a call runs on: the count named, or choice(), the library's choice for the call,
// when none is named.
template <class Choice>
int threads_to_run(double named, const Choice& choice) {
  const int n = named_threads(named);
  return n >= 1 ? n : std::min(choice(), kMaxThreads);
}

}  // namespace varnholt

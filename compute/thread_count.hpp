// The one rule for the threads of a call, for every function: each planner (the call by name,
// each library's thirteen-input call, the answers) resolves its call's count here once, into the
// call's context (kernel_common/call_context.hpp), with its own choice for the call's work.
#pragma once

#include <algorithm>

#include "system/system_resources.hpp"
#include "kernel_common/threads.hpp"

namespace varnholt::compute {

// The most threads a call runs on when it names none: the processors this process may use (its
// affinity mask and CPU quota, read once), kMaxThreads at most.
inline int most_threads() {
  return std::min(system::processor_count(), kMaxThreads);
}

// A count named (named_threads: 1..kMaxThreads) runs as named; with none named (0), choice(most)
// is the call's own choice from a model of its work, taken between 1 and most = most_threads().
template <class Choice>
int call_threads(int named, const Choice& choice) {
  if (named >= 1) return std::min(named, kMaxThreads);
  const int most = most_threads();
  return std::clamp(choice(most), 1, most);
}

}  // namespace varnholt::compute

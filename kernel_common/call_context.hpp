// What one call runs with, resolved once when the call is planned (call_context below, the thread
// count by compute/thread_count.hpp) and then only read: by every kernel the call runs, and by the
// answers. Nothing below the planner chooses an instruction set or a thread count again.
#pragma once

#include "kernel_common/isa.hpp"
#include "varnholt/interrupt.hpp"

namespace varnholt {

struct CallContext {
  // The instruction set that runs, one the processor runs: each kernel takes its table's entry
  // for it (path_for).
  Isa isa = Isa::portable;
  // The threads that run, the calling thread included (1..kMaxThreads). Only the fast kernel and
  // the answers share a call among threads; the exact kernels run on the calling thread.
  int threads = 1;
  // Called on the calling thread now and then: work done so far (steps over all rows,
  // fractional) of `total`.
  void (*progress)(void* context, double done, double total) = nullptr;
  void* progress_context = nullptr;
  // The host's poll routine of the calling thread when the call was planned, or none.
  InterruptPoll poll = nullptr;

  void report(double done, double total) const {
    if (progress != nullptr) progress(progress_context, done, total);
  }
  // Polls the host on the calling thread; throws what the host's routine throws.
  void poll_interrupt() const {
    if (poll != nullptr) poll();
  }
};

// The entry of a kernel's table of paths for the set the context resolved.
template <class Entry>
const Entry& path_for(PathTable<Entry>& table, const CallContext& context) {
  return *table[static_cast<int>(context.isa)];
}

// The calling thread's installed poll routine (varnholt/interrupt.hpp), as a context captures it.
InterruptPoll installed_interrupt_poll();

// The context of a call that asks for `requested` (the fastest set as the libraries run; tests
// and benchmarks ask for others) on `threads` threads (resolved: compute::call_threads): the set
// that runs is the widest from `requested` on that the processor runs (runnable), chosen here
// alone.
inline CallContext call_context(Isa requested, int threads,
                                void (*progress)(void*, double, double) = nullptr,
                                void* progress_context = nullptr) {
  CallContext c;
  c.isa = runnable(requested);
  c.threads = threads < 1 ? 1 : threads;
  c.progress = progress;
  c.progress_context = progress_context;
  c.poll = installed_interrupt_poll();
  return c;
}

}  // namespace varnholt

// Cooperative interruption of a long call. A host that can interrupt (Octave on Ctrl-C) installs
// a poll routine for the duration of one call on the calling thread; the kernels call
// poll_interrupt() at coarse points (about every few milliseconds of work). The routine does
// nothing, or throws to abandon the call: the kernels hold their workspace in owning buffers,
// so unwinding releases it, and no output has been handed back yet.
//
// The routine lives in the kernels' own translation unit (kernel_common/interrupt.cpp), one per
// library: a C++ caller of libvarnholt_kernels sets the very pointer the kernels read.
#pragma once

#include "varnholt/api.hpp"

namespace varnholt {

using InterruptPoll = void (*)();

// Sets the calling thread's poll routine (null: none) and returns the previous one.
VARNHOLT_API InterruptPoll set_interrupt_poll(InterruptPoll poll);

// Calls the calling thread's poll routine, if any.
VARNHOLT_API void poll_interrupt();

// Installs a poll routine for the lifetime of the guard, restoring the previous one after.
class InterruptPollScope {
 public:
  explicit InterruptPollScope(InterruptPoll poll) : saved_(set_interrupt_poll(poll)) {}
  ~InterruptPollScope() { set_interrupt_poll(saved_); }
  InterruptPollScope(const InterruptPollScope&) = delete;
  InterruptPollScope& operator=(const InterruptPollScope&) = delete;

 private:
  InterruptPoll saved_;
};

}  // namespace varnholt

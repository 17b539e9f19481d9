// Cooperative interruption of a long call. A host that can interrupt (Octave on Ctrl-C) installs
// a poll routine for the duration of one call on the calling thread; the kernels call
// poll_interrupt() at coarse points (about every few milliseconds of work). The routine does
// nothing, or throws to abandon the call: the kernels hold their workspace in owning buffers,
// so unwinding releases it, and no output has been handed back yet.
#pragma once

namespace varnholt {

using InterruptPoll = void (*)();

// One per calling thread and per library; null outside a call that installed one.
inline thread_local InterruptPoll t_interrupt_poll = nullptr;

inline void poll_interrupt() {
  if (t_interrupt_poll != nullptr) t_interrupt_poll();
}

// Installs a poll routine for the lifetime of the guard, restoring the previous one after.
class InterruptPollScope {
 public:
  explicit InterruptPollScope(InterruptPoll poll) : saved_(t_interrupt_poll) {
    t_interrupt_poll = poll;
  }
  ~InterruptPollScope() { t_interrupt_poll = saved_; }
  InterruptPollScope(const InterruptPollScope&) = delete;
  InterruptPollScope& operator=(const InterruptPollScope&) = delete;

 private:
  InterruptPoll saved_;
};

}  // namespace varnholt

/*
 * Holds one poll routine per thread, so a routine installed on one thread is never called by
 * poll_interrupt on another.
 */
#include "varnholt/interrupt.hpp"

#include "kernel_common/call_context.hpp"

namespace varnholt {

namespace {
thread_local InterruptPoll t_interrupt_poll = nullptr;
}  // namespace

// Null uninstalls; the returned previous routine lets a caller restore it afterwards.
InterruptPoll set_interrupt_poll(InterruptPoll poll) {
  const InterruptPoll previous = t_interrupt_poll;
  t_interrupt_poll = poll;
  return previous;
}

// A context stores this value, so later installs do not change its poll.
InterruptPoll installed_interrupt_poll() {
  return t_interrupt_poll;
}

void poll_interrupt() {
  if (t_interrupt_poll != nullptr) t_interrupt_poll();
}

}  // namespace varnholt

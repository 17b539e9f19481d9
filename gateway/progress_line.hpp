// The progress display of varnholt_propagate on the host's console, which the engine's step loop
// reports to through ProgressLine::callback (engine/propagate_call.hpp).
#pragma once

#include <chrono>

#include "engine/call_description.hpp"

namespace varnholt::gateway {

enum class Show { no, yes, automatic };

// Progress as read: 0 false, 1 true, 2 'auto'.
Show show_of(const engine::OptionValue& v);

// The one-line display: steps done and time left (the time so far while no step is done),
// rewritten in place at most four times a second. 'auto' shows it once a call that has run a
// second is expected to take three or more in all (or has run three without finishing a step),
// and only when a person watches.
struct ProgressLine {
  using Clock = std::chrono::steady_clock;
  Show show = Show::automatic;
  Clock::time_point start = Clock::now(), last;
  bool shown = false;
  int interactive = -1;  // asked when first needed

  static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

  void print(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void report(double done, double total);
  void finish(double total);

  static void callback(void* self, double done, double total) {
    static_cast<ProgressLine*>(self)->report(done, total);
  }
};

}  // namespace varnholt::gateway

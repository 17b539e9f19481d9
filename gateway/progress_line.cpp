/*
 * Turns step counts into a single console line that each report overwrites through a leading
 * carriage return. The first report that passes the display conditions sets shown, and later ones
 * then skip those conditions and are only rate-limited. finish reads the same flag, so a call that
 * stayed silent under 'auto' ends silently too.
 */
#include "gateway/progress_line.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "gateway/mex_api.hpp"

namespace varnholt::gateway {

Show show_of(const engine::OptionValue& v) {
  return v.choice == 2 ? Show::automatic : v.choice == 1 ? Show::yes : Show::no;
}

void ProgressLine::print(const char* format, ...) {
  char text[160];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // vsnprintf returns the untruncated length, or a negative value on error, so the count is
  // clamped to 0..159.
  MEXPRINTF(text, static_cast<std::size_t>(std::min<int>(std::max(n, 0), sizeof text - 1)));
}

void ProgressLine::report(double done, double total) {
  const Clock::time_point now = Clock::now();
  const double elapsed = seconds(now - start);
  if (show == Show::no) return;
  if (!shown && show == Show::automatic) {
    // At 1 s, 10 of 100 steps projects 10 s and passes; 50 of 100 projects 2 s and stays hidden.
    const bool long_call = done > 0 ? elapsed >= 1.0 && elapsed * total / done >= 3.0
                                    : elapsed >= 3.0;
    if (!long_call) return;
#if defined(VARNHOLT_MATLAB_ROUTINES_ONLY)
    // MATLAB's upper-case libraries cannot be asked whether anyone watches: shown on request only.
    interactive = 0;
#else
    if (interactive < 0) interactive = MEXISINTERACTIVE();
#endif
    if (interactive == 0) return;
  }
  if (shown && seconds(now - last) < 0.25) return;
  // Rounded up to whole seconds, so the seconds after the minutes never print as 60.
  const double left = done > 0 ? std::ceil(elapsed * (total - done) / done) : 0;
  if (done <= 0)
    print("\rvarnholt_propagate: step 0 of %.0f, %.0f s so far         ", total,
          std::floor(elapsed));
  else if (left < 120)
    print("\rvarnholt_propagate: step %.0f of %.0f, about %.0f s left      ", std::floor(done),
          total, left);
  else
    print("\rvarnholt_propagate: step %.0f of %.0f, about %.0f min %02.0f s left   ",
          std::floor(done), total, std::floor(left / 60), std::fmod(left, 60));
  shown = true;
  last = now;
}

void ProgressLine::finish(double total) {
  // Sets shown, so a requested display gets its closing line even without earlier reports.
  if (show == Show::yes && !shown) report(total, total);
  if (shown)
    print("\rvarnholt_propagate: %.0f steps in %.1f s                    \n", total,
          seconds(Clock::now() - start));
}

}  // namespace varnholt::gateway

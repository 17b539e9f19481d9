// What the checks of a call share, in the engine and in the entries above it: the identifier and
// message of a call that cannot run, held on the stack (each host raises it in its own way), the
// formatting of that message, the decimal digits of counts beyond the 64-bit range, and the test
// of a whole number in a range.
#pragma once

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace varnholt::engine {

struct CallError {
  char id[64] = {};
  char text[400] = {};
};

// Fills err with the identifier and the formatted message (cut to fit); returns false, so that a
// check can end with "return fail(...)".
inline bool vfail(CallError& err, const char* id, const char* format, va_list args) {
  std::snprintf(err.id, sizeof err.id, "%s", id);
  std::vsnprintf(err.text, sizeof err.text, format, args);
  return false;
}

__attribute__((format(printf, 3, 4))) inline bool fail(CallError& err, const char* id,
                                                       const char* format, ...) {
  va_list args;
  va_start(args, format);
  vfail(err, id, format, args);
  va_end(args);
  return false;
}

// Decimal digits of a count, exact beyond the 64-bit range (a sign for a negative one).
struct Decimal {
  char text[48];
};

inline Decimal decimal(__int128 x) {
  const bool negative = x < 0;
  unsigned __int128 m = negative ? -static_cast<unsigned __int128>(x) : x;
  char reversed[48];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  } while (m != 0);
  Decimal d;
  int i = 0;
  if (negative) d.text[i++] = '-';
  while (n > 0)
    d.text[i++] = reversed[--n];
  d.text[i] = '\0';
  return d;
}

// Whole number x in [lo, hi].
inline bool whole(double x, double lo, double hi) {
  return std::isfinite(x) && x == std::trunc(x) && x >= lo && x <= hi;
}

}  // namespace varnholt::engine

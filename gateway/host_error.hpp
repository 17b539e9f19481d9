// The one error of the entry layer: an identifier and a message, thrown wherever a check of a
// call fails and turned into the host's error call only by the outermost frame of each entry
// point (gateway/entry_points.cpp, the adapters' entry points in host_adapters/), once every frame
// of the call is gone: the host's error call may leave by a long jump, which destroys nothing.
// The text sits in fixed buffers, cut as the checks cut it, so that raising never allocates.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <new>

#include "engine/call_checks.hpp"
#include "varnholt/error.hpp"

namespace varnholt::gateway {

using engine::CallError;

class HostError : public std::exception {
 public:
  explicit HostError(const CallError& error) : error_(error) {}
  const CallError& error() const noexcept { return error_; }
  const char* what() const noexcept override { return error_.text; }

 private:
  CallError error_;
};

[[noreturn]] inline void raise(const CallError& e) {
  throw HostError(e);
}

// The engine's error, its identifier and message cut as the buffers hold them.
[[noreturn]] inline void raise(const Error& x) {
  CallError e;
  std::snprintf(e.id, sizeof e.id, "%s", x.id().c_str());
  std::snprintf(e.text, sizeof e.text, "%s", x.what());
  raise(e);
}

[[noreturn]] inline __attribute__((format(printf, 2, 3))) void raise(const char* id,
                                                                     const char* format, ...) {
  CallError e;
  va_list args;
  va_start(args, format);
  engine::vfail(e, id, format, args);
  va_end(args);
  raise(e);
}

// Runs body; false, with err filled, when it raised the entry layer's error or ran out of memory
// where no check of its own took that (then the platform's out-of-memory error). Every other
// exception (a host's own error or interrupt) passes on to the host.
template <class Body>
bool caught(const Body& body, CallError& err) {
  try {
    body();
    return true;
  } catch (const HostError& e) {
    err = e.error();
  } catch (const std::bad_alloc&) {
    engine::fail(err, "MATLAB:nomem", "Out of memory.");
  }
  return false;
}

}  // namespace varnholt::gateway

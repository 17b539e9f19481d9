// The one error type of the library, thrown by every function for a call that cannot be run.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace varnholt {

// A call that cannot be run, of any function of the library: identifier (varnholt:propagate:...,
// varnholt:taylor:..., varnholt:layout:...) and message, as the extension functions raise them.
class Error : public std::invalid_argument {
 public:
  Error(std::string id, const std::string& message)
      : std::invalid_argument(message), id_(std::move(id)) {}
  const std::string& id() const { return id_; }

 private:
  std::string id_;
};

// The name the error had before every function threw the one type, kept for programs that
// catch it by that name.
using PropagateError [[deprecated("catch varnholt::Error")]] = Error;

}  // namespace varnholt

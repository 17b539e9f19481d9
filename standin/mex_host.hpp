// A host that calls an extension library the way the platform does: loads it by file name,
// asks its API version, calls MEXFUNCTION inside a call frame, and turns a raised error into an
// identifier and a message. Arrays not handed back are destroyed; the caller owns the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "standin/standin.hpp"

namespace standin {

struct ArrayDeleter {
  void operator()(MxArray* a) const { destroy_array(a); }
};
using Array = std::unique_ptr<MxArray, ArrayDeleter>;

// A real double array of the given shape holding values (zeros where values is short).
Array make_double(const std::vector<std::int64_t>& dims, const std::vector<double>& values = {});
Array make_scalar(double value);
// A row of characters [1, text.size()].
Array make_text(const std::string& text);
// A cell array of the given shape holding elements (unset where elements is short).
Array make_cell(const std::vector<std::int64_t>& dims, std::vector<Array> elements);
std::vector<double> values_of(MxArray* array);

struct CallResult {
  bool ok = false;
  std::string error_id, error_message;  // set when !ok
  std::vector<Array> outputs;           // max(nlhs, 1) handles when ok
};

// Runs one call of an entry point inside a call frame, as the platform runs MEXFUNCTION.
using EntryPoint = std::function<void(const std::int64_t* nlhs, MxArray** plhs,
                                      const std::int64_t* nrhs, MxArray* const* prhs)>;
CallResult call_in_frame(const EntryPoint& entry, std::int64_t nlhs,
                         const std::vector<MxArray*>& inputs);

class MexLibrary {
 public:
  explicit MexLibrary(const std::string& file);  // throws std::runtime_error when it cannot load
  ~MexLibrary();
  MexLibrary(const MexLibrary&) = delete;
  MexLibrary& operator=(const MexLibrary&) = delete;

  // builtByRelease and targetApiVersion.
  std::pair<std::int32_t, std::int32_t> api_version() const;
  // One call with nlhs requested outputs; nrhs is inputs.size().
  CallResult call(std::int64_t nlhs, const std::vector<MxArray*>& inputs) const;

 private:
  void* handle_ = nullptr;
  MexFunctionFn* mex_function_ = nullptr;
  MexApiVersionFn* api_version_ = nullptr;
};

}  // namespace standin

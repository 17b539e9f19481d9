// What makes a library: its kernel (or its own entry) and its version, bound once per library in
// its entry file (gateway/Varnholt_v3_Mex.cpp, gateway/Varnholt_Mex.cpp,
// gateway/Varnholt_fast_Mex.cpp, gateway/varnholt_propagate.cpp, ...; every answer function's
// library in gateway/answer_library.cpp), and the call of the entry
// layer with them that every build of the library (MEX file, host library, oct-file) makes.
#pragma once

#include <cstdint>

#include "gateway/gateway.hpp"
#include "gateway/propagate_entry.hpp"

namespace varnholt::gateway {

struct Library {
  MomentKernelFn* kernel;             // thirteen inputs; or
  ThreadedKernelFn* threaded_kernel;  // an optional fourteenth input, the thread count; or
  EntryFn* entry;                     // a call of its own (sizes from the arrays, options)
  std::int32_t built_by_release;
  const char* out_of_memory_id = nullptr;  // of an entry that names its own; or null
};

constexpr Library library(MomentKernelFn* kernel, std::int32_t built_by_release) {
  return {kernel, nullptr, nullptr, built_by_release};
}
constexpr Library library(ThreadedKernelFn* kernel, std::int32_t built_by_release) {
  return {nullptr, kernel, nullptr, built_by_release};
}
constexpr Library library(EntryFn* entry, std::int32_t built_by_release,
                          const char* out_of_memory_id = nullptr) {
  return {nullptr, nullptr, entry, built_by_release, out_of_memory_id};
}

// The interface version every library targets.
constexpr std::int32_t kTargetApiVersion = 0x07300000;

// Defined by the library's entry file; every library has its own, seen by no other.
extern const Library kLibrary __attribute__((visibility("hidden")));

// Static, so that two libraries loaded into one process never bind to each other's copy.
static inline void run_library_call(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs,
                                    MxArray* const* prhs) {
  if (kLibrary.entry != nullptr)
    kLibrary.entry(nlhs, plhs, nrhs, prhs);
  else if (kLibrary.threaded_kernel != nullptr)
    run_mexfunction_threaded(nlhs, plhs, nrhs, prhs, kLibrary.threaded_kernel);
  else
    run_mexfunction(nlhs, plhs, nrhs, prhs, kLibrary.kernel);
}

// The same call for an entry point that raises the host's error itself: false, with the error to
// raise, when the call failed.
static inline bool try_library_call(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs,
                                    MxArray* const* prhs, CallError& err) {
  return caught([&] { run_library_call(nlhs, plhs, nrhs, prhs); }, err);
}

}  // namespace varnholt::gateway

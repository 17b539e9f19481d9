// The call of one library: the entry layer with the library's kernel. Included by the entry file
// of each build, which is compiled once per library with
//   VARNHOLT_KERNEL            the library's kernel routine (thirteen inputs), or
//   VARNHOLT_THREADED_KERNEL   a kernel that shares its work among threads (an optional
//                              fourteenth input, the thread count).
// Static, so that two libraries loaded into one process never bind to each other's copy.
#pragma once

#include "gateway/gateway.hpp"
#if defined(VARNHOLT_THREADED_KERNEL)
#include "varnholt/fast_kernel.hpp"
#endif

namespace varnholt::gateway {

static inline void run_library_call(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs,
                                    MxArray* const* prhs) {
#if defined(VARNHOLT_THREADED_KERNEL)
  run_mexfunction_threaded(nlhs, plhs, nrhs, prhs, &VARNHOLT_THREADED_KERNEL,
                           varnholt::fast::default_threads());
#else
  run_mexfunction(nlhs, plhs, nrhs, prhs, &VARNHOLT_KERNEL);
#endif
}

}  // namespace varnholt::gateway

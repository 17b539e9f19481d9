// The two exported entry points of one library. Compiled once per library with
//   VARNHOLT_KERNEL            the library's kernel routine (thirteen inputs), or
//   VARNHOLT_THREADED_KERNEL   a kernel that shares its work among threads (an optional
//                              fourteenth input, the thread count, one per processor by default),
//   VARNHOLT_BUILT_BY_RELEASE  and VARNHOLT_TARGET_API_VERSION, its two version constants.
#include "gateway/gateway.hpp"
#if defined(VARNHOLT_THREADED_KERNEL)
#include "varnholt/fast_kernel.hpp"
#endif

#define VARNHOLT_EXPORT extern "C" __attribute__((visibility("default")))

VARNHOLT_EXPORT void MEXFUNCTION(const std::int64_t* nlhs, MxArray** plhs,
                                 const std::int64_t* nrhs, MxArray* const* prhs) {
#if defined(VARNHOLT_THREADED_KERNEL)
  varnholt::gateway::run_mexfunction_threaded(*nlhs, plhs, *nrhs, prhs,
                                              &VARNHOLT_THREADED_KERNEL,
                                              varnholt::fast::default_threads());
#else
  varnholt::gateway::run_mexfunction(*nlhs, plhs, *nrhs, prhs, &VARNHOLT_KERNEL);
#endif
}

VARNHOLT_EXPORT void MEXFILEREQUIREDAPIVERSION(std::int32_t* builtByRelease,
                                               std::int32_t* targetApiVersion) {
  *builtByRelease = VARNHOLT_BUILT_BY_RELEASE;
  *targetApiVersion = VARNHOLT_TARGET_API_VERSION;
}

// The two exported entry points of one library. Compiled once per library with the kernel
// (gateway/library_call.hpp) and
//   VARNHOLT_BUILT_BY_RELEASE  and VARNHOLT_TARGET_API_VERSION, its two version constants.
#include "gateway/library_call.hpp"

#define VARNHOLT_EXPORT extern "C" __attribute__((visibility("default")))

VARNHOLT_EXPORT void MEXFUNCTION(const std::int64_t* nlhs, MxArray** plhs,
                                 const std::int64_t* nrhs, MxArray* const* prhs) {
  varnholt::gateway::run_library_call(*nlhs, plhs, *nrhs, prhs);
}

VARNHOLT_EXPORT void MEXFILEREQUIREDAPIVERSION(std::int32_t* builtByRelease,
                                               std::int32_t* targetApiVersion) {
  *builtByRelease = VARNHOLT_BUILT_BY_RELEASE;
  *targetApiVersion = VARNHOLT_TARGET_API_VERSION;
}

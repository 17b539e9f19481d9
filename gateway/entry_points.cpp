// The two exported entry points of one library. Compiled once per library with
//   VARNHOLT_KERNEL            the library's kernel routine,
//   VARNHOLT_BUILT_BY_RELEASE  and VARNHOLT_TARGET_API_VERSION, its two version constants.
#include "gateway/gateway.hpp"

#define VARNHOLT_EXPORT extern "C" __attribute__((visibility("default")))

VARNHOLT_EXPORT void MEXFUNCTION(const std::int64_t* nlhs, MxArray** plhs,
                                 const std::int64_t* nrhs, MxArray* const* prhs) {
  varnholt::gateway::run_mexfunction(*nlhs, plhs, *nrhs, prhs, &VARNHOLT_KERNEL);
}

VARNHOLT_EXPORT void MEXFILEREQUIREDAPIVERSION(std::int32_t* builtByRelease,
                                               std::int32_t* targetApiVersion) {
  *builtByRelease = VARNHOLT_BUILT_BY_RELEASE;
  *targetApiVersion = VARNHOLT_TARGET_API_VERSION;
}

// The two exported entry points of the by-reference interface, the same for every library: the
// library's entry file (gateway/library.hpp) says which kernel they run and which release they
// report. MEXFUNCTION is the call's outermost frame, where its error becomes the host's.
#include "gateway/library.hpp"

#define VARNHOLT_EXPORT extern "C" __attribute__((visibility("default")))

VARNHOLT_EXPORT void MEXFUNCTION(const std::int64_t* nlhs, MxArray** plhs, const std::int64_t* nrhs,
                                 MxArray* const* prhs) {
  varnholt::gateway::run_entry([=] { varnholt::gateway::run_library_call(*nlhs, plhs, *nrhs, prhs); });
}

VARNHOLT_EXPORT void MEXFILEREQUIREDAPIVERSION(std::int32_t* builtByRelease,
                                               std::int32_t* targetApiVersion) {
  *builtByRelease = varnholt::gateway::kLibrary.built_by_release;
  *targetApiVersion = varnholt::gateway::kTargetApiVersion;
}

// The array and extension interface that the entry layer calls and every host implements: the
// by-reference variant with upper-case names, as the table gateway/mex_routines.hpp gives each
// routine (name, widths, hidden lengths, index bases).
//
// Implementations: the stand-in libmx/libmex of standin/standin_*.cpp, used by our host and
// tests; host_adapters/octave_adapter.cpp and host_adapters/matlab_c_adapter.cpp, which forward to
// the hosts' MEX interfaces; and host_adapters/octave_native_adapter.cpp, which builds Octave's own
// arrays.
// The entry layer throws its errors (gateway/host_error.hpp); only the by-reference entry point
// MEXFUNCTION (gateway/entry_points.cpp) calls MEXERRMSGIDANDTXT, so the adapters, whose own
// entry points raise their host's error, leave it out.
#pragma once

#include <cstddef>
#include <cstdint>

// Exported from the stand-in libmx/libmex only; the Octave adapter keeps its versions hidden.
#if defined(VARNHOLT_PLATFORM_EXPORTS) && !defined(_WIN32)
#define VARNHOLT_PLATFORM_API __attribute__((visibility("default")))
#else
#define VARNHOLT_PLATFORM_API
#endif

extern "C" {

// Opaque array handle.
struct MxArray;

// Entry points every extension library exports.
typedef void MexFunctionFn(const std::int64_t* nlhs, MxArray** plhs, const std::int64_t* nrhs,
                           MxArray* const* prhs);
typedef void MexApiVersionFn(std::int32_t* builtByRelease, std::int32_t* targetApiVersion);

// Every routine of the table (gateway/mex_routines.hpp), declared with its widths. The stand-in
// defines VARNHOLT_INT4 as a full register before it includes this (standin/standin_mx.cpp).
#ifndef VARNHOLT_INT4
#define VARNHOLT_INT4 std::int32_t
#endif
#define VARNHOLT_MEX_ROUTINE(library, name, result, arguments) \
  VARNHOLT_PLATFORM_API result name arguments;
#define VARNHOLT_HOST_EXTRA VARNHOLT_MEX_ROUTINE
#include "gateway/mex_routines.hpp"
#undef VARNHOLT_MEX_ROUTINE
#undef VARNHOLT_HOST_EXTRA

}  // extern "C"

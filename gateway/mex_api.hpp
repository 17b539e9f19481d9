// The array and extension interface that the entry layer calls and every host implements: the
// by-reference variant with upper-case names. Every argument is passed by reference (as a pointer); the length of each
// character argument follows the regular arguments by value, and character arguments need not be
// NUL-terminated.
//
// Implementations: the stand-in libmx/libmex of platform/standin_*.cpp, used by our host and
// tests; platform/octave_adapter.cpp and platform/matlab_c_adapter.cpp, which forward to the
// hosts' MEX interfaces; and platform/octave_native_adapter.cpp, which builds Octave's own arrays.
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

// Pointer to the array's double data.
VARNHOLT_PLATFORM_API double* MXGETPR(MxArray* const* array);
// Class id of the named class ("double").
VARNHOLT_PLATFORM_API std::int32_t MXCLASSIDFROMCLASSNAME(const char* name, std::size_t name_len);
// A new array with every element zero; raises the platform's out-of-memory error when it cannot.
VARNHOLT_PLATFORM_API MxArray* MXCREATENUMERICARRAY730(const std::int64_t* ndim,
                                                       const std::int64_t* dims,
                                                       const std::int32_t* classid,
                                                       const std::int32_t* complexity);
// The same with the elements left uninitialised: the caller writes every one. The upper-case
// libmx of the by-reference MATLAB build has no such routine; built with
// VARNHOLT_ZEROED_CREATION_ONLY, the entry layer calls MXCREATENUMERICARRAY730 instead.
VARNHOLT_PLATFORM_API MxArray* MXCREATEUNINITNUMERICARRAY730(const std::int64_t* ndim,
                                                             const std::int64_t* dims,
                                                             const std::int32_t* classid,
                                                             const std::int32_t* complexity);
// Raises an error with identifier and message; control does not come back. Called by
// MEXFUNCTION at its outermost frame, and by the stand-in's creation when memory runs out.
[[noreturn]] VARNHOLT_PLATFORM_API void MEXERRMSGIDANDTXT(const char* id, const char* text,
                                                          std::size_t id_len,
                                                          std::size_t text_len);

// Queries for input validation: 1 when true, 0 otherwise; the element count of the array.
VARNHOLT_PLATFORM_API std::int32_t MXISDOUBLE(MxArray* const* array);
VARNHOLT_PLATFORM_API std::int32_t MXISCOMPLEX(MxArray* const* array);
VARNHOLT_PLATFORM_API std::int32_t MXISSPARSE(MxArray* const* array);
VARNHOLT_PLATFORM_API std::int64_t MXGETNUMBEROFELEMENTS(MxArray* const* array);
// The array's class name ("double", "single", "int8", "char", "cell", ...), NUL-terminated,
// valid while the array lives; for messages about an input of the wrong class.
VARNHOLT_PLATFORM_API const char* MXGETCLASSNAME(MxArray* const* array);

// For the functions that read their sizes from the arrays and take named options.
// Extents: the count and a pointer to that many extents (valid while the array lives).
VARNHOLT_PLATFORM_API std::int64_t MXGETNUMBEROFDIMENSIONS(MxArray* const* array);
VARNHOLT_PLATFORM_API const std::int64_t* MXGETDIMENSIONS(MxArray* const* array);
// Cell arrays: element `index` (zero-based, below the element count); null when unset.
VARNHOLT_PLATFORM_API std::int32_t MXISCELL(MxArray* const* array);
VARNHOLT_PLATFORM_API MxArray* MXGETCELL(MxArray* const* array, const std::int64_t* index);
// Character arrays: copies the text, NUL-terminated, into buffer (size bytes); 0 on success, 1
// when it is not text or does not fit.
VARNHOLT_PLATFORM_API std::int32_t MXISCHAR(MxArray* const* array);
VARNHOLT_PLATFORM_API std::int32_t MXGETSTRING(MxArray* const* array, char* buffer,
                                               const std::int64_t* size);
VARNHOLT_PLATFORM_API std::int32_t MXISLOGICAL(MxArray* const* array);
// 1 for a logical array of one element that is true.
VARNHOLT_PLATFORM_API std::int32_t MXISLOGICALSCALARTRUE(MxArray* const* array);
// Writes text to the session's output and flushes it.
VARNHOLT_PLATFORM_API void MEXPRINTF(const char* text, std::size_t text_len);
// 1 when a person watches the session's output (a terminal or a desktop), 0 otherwise.
VARNHOLT_PLATFORM_API std::int32_t MEXISINTERACTIVE();

}  // extern "C"

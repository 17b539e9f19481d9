// The part of the by-reference interface that MATLAB's C MEX API and Octave's, which follows
// it, answer alike: the call of the library from the entry point mexFunction, the queries of an
// array and the creation of numeric arrays. Each adapter on that API (matlab_c_adapter.cpp,
// octave_adapter.cpp) includes this once, after its own "mex.h", and defines the rest itself:
// the entry point, the class lookup, the output.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gateway/library.hpp"
#include "gateway/mex_api.hpp"

namespace varnholt::host_adapters {

// The library's call with mexFunction's arguments; false, with the error for mexFunction to
// raise, when it failed.
inline bool c_mex_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                       gateway::CallError& err) {
  return gateway::try_library_call(nlhs, reinterpret_cast<MxArray**>(plhs), nrhs,
                                   reinterpret_cast<MxArray* const*>(const_cast<mxArray**>(prhs)),
                                   err);
}

inline const mxArray* c_array(MxArray* const* a) {
  return reinterpret_cast<const mxArray*>(*a);
}

// An array made by one of the host's creation calls (extents, class, complexity), which raise
// the host's own out-of-memory error when they cannot allocate.
template <class Create>
MxArray* numeric_array(Create create, const std::int64_t* ndim, const std::int64_t* dims,
                       const std::int32_t* classid, const std::int32_t* complexity) {
  std::vector<mwSize> extents(dims, dims + (*ndim > 0 ? *ndim : 0));
  return reinterpret_cast<MxArray*>(create(static_cast<mwSize>(extents.size()), extents.data(),
                                           static_cast<mxClassID>(*classid),
                                           *complexity != 0 ? mxCOMPLEX : mxREAL));
}

}  // namespace varnholt::host_adapters

extern "C" {

double* MXGETPR(MxArray* const* array) {
  return mxGetPr(varnholt::host_adapters::c_array(array));
}

std::int32_t MXISDOUBLE(MxArray* const* array) {
  return mxIsDouble(varnholt::host_adapters::c_array(array)) ? 1 : 0;
}
std::int32_t MXISCOMPLEX(MxArray* const* array) {
  return mxIsComplex(varnholt::host_adapters::c_array(array)) ? 1 : 0;
}
std::int32_t MXISSPARSE(MxArray* const* array) {
  return mxIsSparse(varnholt::host_adapters::c_array(array)) ? 1 : 0;
}
std::int64_t MXGETNUMBEROFELEMENTS730(MxArray* const* array) {
  return static_cast<std::int64_t>(mxGetNumberOfElements(varnholt::host_adapters::c_array(array)));
}
std::int32_t MXGETCLASSID(MxArray* const* array) {
  return static_cast<std::int32_t>(mxGetClassID(varnholt::host_adapters::c_array(array)));
}

MxArray* MXCREATENUMERICARRAY730(const std::int64_t* ndim, const std::int64_t* dims,
                                 const std::int32_t* classid, const std::int32_t* complexflag) {
  return varnholt::host_adapters::numeric_array(mxCreateNumericArray, ndim, dims, classid,
                                                complexflag);
}
MxArray* MXCREATEUNINITNUMERICARRAY730(const std::int64_t* ndim, const std::int64_t* dims,
                                       const std::int32_t* classid,
                                       const std::int32_t* complexflag) {
  return varnholt::host_adapters::numeric_array(mxCreateUninitNumericArray, ndim, dims, classid,
                                                complexflag);
}

std::int64_t MXGETNUMBEROFDIMENSIONS730(MxArray* const* array) {
  return static_cast<std::int64_t>(
      mxGetNumberOfDimensions(varnholt::host_adapters::c_array(array)));
}
// mwSize is a 64-bit integer on both hosts, so the extents are read in place.
const std::int64_t* MXGETDIMENSIONS730(MxArray* const* array) {
  static_assert(sizeof(mwSize) == sizeof(std::int64_t), "64-bit extents");
  return reinterpret_cast<const std::int64_t*>(
      mxGetDimensions(varnholt::host_adapters::c_array(array)));
}
std::int32_t MXISCELL(MxArray* const* array) {
  return mxIsCell(varnholt::host_adapters::c_array(array)) ? 1 : 0;
}
// One-based, as the by-reference interface counts; the C API counts from zero.
MxArray* MXGETCELL730(MxArray* const* array, const std::int64_t* index) {
  if (*index < 1) return nullptr;
  return reinterpret_cast<MxArray*>(
      mxGetCell(varnholt::host_adapters::c_array(array), static_cast<mwIndex>(*index - 1)));
}
std::int32_t MXISCHAR(MxArray* const* array) {
  return mxIsChar(varnholt::host_adapters::c_array(array)) ? 1 : 0;
}
// At most the smaller of size and the buffer's length, with no NUL: the C API writes one more
// character, the NUL, so it writes into a copy.
std::int32_t MXGETSTRING730(MxArray* const* array, char* buffer, const std::int64_t* size,
                            std::size_t buffer_len) {
  const std::int64_t room = *size < static_cast<std::int64_t>(buffer_len)
                                ? (*size > 0 ? *size : 0)
                                : static_cast<std::int64_t>(buffer_len);
  const mxArray* a = varnholt::host_adapters::c_array(array);
  std::vector<char> text(static_cast<std::size_t>(room) + 1);
  const int status = mxGetString(a, text.data(), static_cast<mwSize>(text.size()));
  // Every character copied, a NUL inside the text too.
  const std::size_t n = mxIsChar(a) ? std::min<std::size_t>(room, mxGetNumberOfElements(a)) : 0;
  for (std::size_t i = 0; i < buffer_len; ++i) buffer[i] = i < n ? text[i] : ' ';
  return status == 0 ? 0 : 1;
}
std::int32_t MXISLOGICAL(MxArray* const* array) {
  return mxIsLogical(varnholt::host_adapters::c_array(array)) ? 1 : 0;
}
double MXGETSCALAR(MxArray* const* array) {
  return mxGetScalar(varnholt::host_adapters::c_array(array));
}

}  // extern "C"

// MATLAB build of a library through MATLAB's C MEX interface (any OS): exports the C entry
// point mexFunction, forwards it to MEXFUNCTION, and implements the by-reference interface the
// entry layer calls on top of MATLAB's documented C API. "mex.h" comes with MATLAB at build time.
// MATLAB's error call does not return: it unwinds to MATLAB, which frees every array the call
// created.
#include "mex.h"

#include <string>
#include <vector>

#include "platform/mex_api.hpp"

extern "C" void MEXFUNCTION(const std::int64_t* nlhs, MxArray** plhs, const std::int64_t* nrhs,
                            MxArray* const* prhs);

namespace {
const mxArray* matlab_array(MxArray* const* a) { return reinterpret_cast<const mxArray*>(*a); }
}  // namespace

extern "C" {

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const std::int64_t out_count = nlhs, in_count = nrhs;
  MEXFUNCTION(&out_count, reinterpret_cast<MxArray**>(plhs), &in_count,
              reinterpret_cast<MxArray* const*>(const_cast<mxArray**>(prhs)));
}

double* MXGETPR(MxArray* const* array) { return mxGetPr(matlab_array(array)); }

std::int32_t MXCLASSIDFROMCLASSNAME(const char* name, std::size_t name_len) {
  return static_cast<std::int32_t>(mxClassIDFromClassName(std::string(name, name_len).c_str()));
}

// mxCreateNumericArray raises MATLAB's own out-of-memory error when it cannot allocate.
MxArray* MXCREATENUMERICARRAY730(const std::int64_t* ndim, const std::int64_t* dims,
                                 const std::int32_t* classid, const std::int32_t* complexity) {
  const std::vector<mwSize> extents(dims, dims + (*ndim > 0 ? *ndim : 0));
  mxArray* a = mxCreateNumericArray(static_cast<mwSize>(extents.size()), extents.data(),
                                    static_cast<mxClassID>(*classid),
                                    *complexity != 0 ? mxCOMPLEX : mxREAL);
  return reinterpret_cast<MxArray*>(a);
}

MxArray* MXCREATEUNINITNUMERICARRAY730(const std::int64_t* ndim, const std::int64_t* dims,
                                       const std::int32_t* classid,
                                       const std::int32_t* complexity) {
  const std::vector<mwSize> extents(dims, dims + (*ndim > 0 ? *ndim : 0));
  mxArray* a = mxCreateUninitNumericArray(static_cast<mwSize>(extents.size()),
                                          const_cast<mwSize*>(extents.data()),
                                          static_cast<mxClassID>(*classid),
                                          *complexity != 0 ? mxCOMPLEX : mxREAL);
  return reinterpret_cast<MxArray*>(a);
}

void MEXERRMSGIDANDTXT(const char* id, const char* text, std::size_t id_len,
                       std::size_t text_len) {
  mexErrMsgIdAndTxt(std::string(id, id_len).c_str(), "%s", std::string(text, text_len).c_str());
  for (;;) {
  }  // not reached: the error call unwinds to MATLAB
}

std::int32_t MXISDOUBLE(MxArray* const* array) { return mxIsDouble(matlab_array(array)) ? 1 : 0; }
std::int32_t MXISCOMPLEX(MxArray* const* array) {
  return mxIsComplex(matlab_array(array)) ? 1 : 0;
}
std::int32_t MXISSPARSE(MxArray* const* array) { return mxIsSparse(matlab_array(array)) ? 1 : 0; }
std::int64_t MXGETNUMBEROFELEMENTS(MxArray* const* array) {
  return static_cast<std::int64_t>(mxGetNumberOfElements(matlab_array(array)));
}

}  // extern "C"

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

// An array made by one of the host's creation calls (extents, class, complexity).
template <class Create>
MxArray* numeric_array(Create create, const std::int64_t* ndim, const std::int64_t* dims,
                       const std::int32_t* classid, const std::int32_t* complexity) {
  std::vector<mwSize> extents(dims, dims + (*ndim > 0 ? *ndim : 0));
  return reinterpret_cast<MxArray*>(create(static_cast<mwSize>(extents.size()), extents.data(),
                                           static_cast<mxClassID>(*classid),
                                           *complexity != 0 ? mxCOMPLEX : mxREAL));
}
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

// Both creation calls raise MATLAB's own out-of-memory error when they cannot allocate.
MxArray* MXCREATENUMERICARRAY730(const std::int64_t* ndim, const std::int64_t* dims,
                                 const std::int32_t* classid, const std::int32_t* complexity) {
  return numeric_array(mxCreateNumericArray, ndim, dims, classid, complexity);
}

MxArray* MXCREATEUNINITNUMERICARRAY730(const std::int64_t* ndim, const std::int64_t* dims,
                                       const std::int32_t* classid,
                                       const std::int32_t* complexity) {
  return numeric_array(mxCreateUninitNumericArray, ndim, dims, classid, complexity);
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

std::int64_t MXGETNUMBEROFDIMENSIONS(MxArray* const* array) {
  return static_cast<std::int64_t>(mxGetNumberOfDimensions(matlab_array(array)));
}
// mwSize is a 64-bit integer here, so the extents are read in place.
const std::int64_t* MXGETDIMENSIONS(MxArray* const* array) {
  static_assert(sizeof(mwSize) == sizeof(std::int64_t), "64-bit extents");
  return reinterpret_cast<const std::int64_t*>(mxGetDimensions(matlab_array(array)));
}
std::int32_t MXISCELL(MxArray* const* array) { return mxIsCell(matlab_array(array)) ? 1 : 0; }
MxArray* MXGETCELL(MxArray* const* array, const std::int64_t* index) {
  return reinterpret_cast<MxArray*>(mxGetCell(matlab_array(array), static_cast<mwIndex>(*index)));
}
std::int32_t MXISCHAR(MxArray* const* array) { return mxIsChar(matlab_array(array)) ? 1 : 0; }
std::int32_t MXGETSTRING(MxArray* const* array, char* buffer, const std::int64_t* size) {
  return mxGetString(matlab_array(array), buffer, static_cast<mwSize>(*size)) == 0 ? 0 : 1;
}
std::int32_t MXISLOGICAL(MxArray* const* array) { return mxIsLogical(matlab_array(array)) ? 1 : 0; }
std::int32_t MXISLOGICALSCALARTRUE(MxArray* const* array) {
  return mxIsLogicalScalarTrue(matlab_array(array)) ? 1 : 0;
}

void MEXPRINTF(const char* text, std::size_t text_len) {
  mexPrintf("%s", std::string(text, text_len).c_str());
  mexEvalString("drawnow;");
}
// The desktop is running.
std::int32_t MEXISINTERACTIVE() {
  mxArray* what = mxCreateString("desktop");
  mxArray* on = nullptr;
  const bool ok = mexCallMATLAB(1, &on, 1, &what, "usejava") == 0 && on != nullptr;
  const bool running = ok && mxIsLogicalScalarTrue(on);
  mxDestroyArray(what);
  if (on != nullptr) mxDestroyArray(on);
  return running ? 1 : 0;
}

}  // extern "C"

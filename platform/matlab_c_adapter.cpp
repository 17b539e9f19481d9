// MATLAB build of a library through MATLAB's C MEX interface (any OS): exports the C entry
// point mexFunction, forwards it to MEXFUNCTION, and implements the by-reference interface the
// entry layer calls on top of MATLAB's documented C API. "mex.h" comes with MATLAB at build time.
// MATLAB's error call does not return: it unwinds to MATLAB, which frees every array the call
// created.
#include "mex.h"

#include <string>

#include "gateway/mex_api.hpp"
#include "platform/c_mex_common.hpp"

extern "C" void MEXFUNCTION(const std::int64_t* nlhs, MxArray** plhs, const std::int64_t* nrhs,
                            MxArray* const* prhs);

extern "C" {

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const std::int64_t out_count = nlhs, in_count = nrhs;
  MEXFUNCTION(&out_count, reinterpret_cast<MxArray**>(plhs), &in_count,
              reinterpret_cast<MxArray* const*>(const_cast<mxArray**>(prhs)));
}

std::int32_t MXCLASSIDFROMCLASSNAME(const char* name, std::size_t name_len) {
  return static_cast<std::int32_t>(mxClassIDFromClassName(std::string(name, name_len).c_str()));
}

void MEXERRMSGIDANDTXT(const char* id, const char* text, std::size_t id_len,
                       std::size_t text_len) {
  mexErrMsgIdAndTxt(std::string(id, id_len).c_str(), "%s", std::string(text, text_len).c_str());
  for (;;) {
  }  // not reached: the error call unwinds to MATLAB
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

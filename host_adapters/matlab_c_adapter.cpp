// MATLAB build of a library through MATLAB's C MEX interface (any OS): exports the C entry
// point mexFunction, which runs the library's call, and implements the by-reference interface
// the entry layer calls on top of MATLAB's documented C API. "mex.h" comes with MATLAB at build
// time. MATLAB's error call does not return: it leaves mexFunction for MATLAB, which frees every
// array the call created; it is made there, with nothing left on the frame to destroy.
#include "mex.h"

#include <string>

#include "gateway/mex_api.hpp"
#include "host_adapters/c_mex_common.hpp"

extern "C" {

void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  varnholt::gateway::CallError err;
  if (!varnholt::host_adapters::c_mex_call(nlhs, plhs, nrhs, prhs, err))
    mexErrMsgIdAndTxt(err.id, "%s", err.text);
}

std::int32_t MXCLASSIDFROMCLASSNAME(const char* name, std::size_t name_len) {
  return static_cast<std::int32_t>(mxClassIDFromClassName(std::string(name, name_len).c_str()));
}

std::int32_t MEXPRINTF(const char* text, std::size_t text_len) {
  mexPrintf("%s", std::string(text, text_len).c_str());
  mexEvalString("drawnow;");
  return static_cast<std::int32_t>(text_len);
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

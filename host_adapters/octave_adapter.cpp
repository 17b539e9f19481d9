// Octave build of a library: exports Octave's C MEX entry point mexFunction, which runs the
// library's call, and implements the by-reference interface the entry layer calls on top of
// Octave's own. Octave's error call does not return: it unwinds to the interpreter, which frees
// every array the call created; it is made in mexFunction, with nothing left there to destroy.
#include <mex.h>
#include <octave/quit.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "gateway/mex_api.hpp"
#include "host_adapters/c_mex_common.hpp"
#include "varnholt/interrupt.hpp"

namespace {
// Throws Octave's interrupt exception when Ctrl-C was pressed since the last poll.
void poll_octave_interrupt() { octave_quit(); }

// The library's call, which polls for Ctrl-C.
bool interruptible_call(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[],
                        varnholt::gateway::CallError& err) {
  const varnholt::InterruptPollScope interruptible(&poll_octave_interrupt);
  return varnholt::host_adapters::c_mex_call(nlhs, plhs, nrhs, prhs, err);
}
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                        const mxArray* prhs[]) {
  varnholt::gateway::CallError err;
  if (!interruptible_call(nlhs, plhs, nrhs, prhs, err)) mexErrMsgIdAndTxt(err.id, "%s", err.text);
}

// The by-reference error call, for the by-reference entry points the library also exports: the
// texts are copied into bounded buffers (nothing on the heap when Octave's error unwinds).
void MEXERRMSGIDANDTXT(const char* id, const char* text, std::size_t id_len,
                       std::size_t text_len) {
  varnholt::gateway::CallError err;
  std::snprintf(err.id, sizeof err.id, "%.*s", static_cast<int>(id_len), id);
  std::snprintf(err.text, sizeof err.text, "%.*s", static_cast<int>(text_len), text);
  mexErrMsgIdAndTxt(err.id, "%s", err.text);
  __builtin_unreachable();
}

// Octave's interface has no lookup by class name; the classes are named here.
std::int32_t MXCLASSIDFROMCLASSNAME(const char* name, std::size_t name_len) {
  struct Named {
    const char* name;
    mxClassID id;
  };
  static const Named kClasses[] = {
      {"double", mxDOUBLE_CLASS}, {"single", mxSINGLE_CLASS}, {"int8", mxINT8_CLASS},
      {"uint8", mxUINT8_CLASS},   {"int16", mxINT16_CLASS},   {"uint16", mxUINT16_CLASS},
      {"int32", mxINT32_CLASS},   {"uint32", mxUINT32_CLASS}, {"int64", mxINT64_CLASS},
      {"uint64", mxUINT64_CLASS}, {"logical", mxLOGICAL_CLASS}, {"char", mxCHAR_CLASS},
      {"cell", mxCELL_CLASS},     {"struct", mxSTRUCT_CLASS}, {"function_handle", mxFUNCTION_CLASS},
  };
  const std::string wanted(name, name_len);
  for (const Named& c : kClasses)
    if (wanted == c.name) return static_cast<std::int32_t>(c.id);
  return static_cast<std::int32_t>(mxUNKNOWN_CLASS);
}

std::int32_t MEXPRINTF(const char* text, std::size_t text_len) {
  mexPrintf("%s", std::string(text, text_len).c_str());
  mexEvalString("fflush (stdout);");
  return static_cast<std::int32_t>(text_len);
}
// A terminal on both ends, or the desktop.
std::int32_t MEXISINTERACTIVE() {
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return 1;
  mxArray* gui = nullptr;
  if (mexCallMATLAB(1, &gui, 0, nullptr, "isguirunning") != 0 || gui == nullptr) return 0;
  const bool running = mxIsLogicalScalarTrue(gui);
  mxDestroyArray(gui);
  return running ? 1 : 0;
}

}  // extern "C"

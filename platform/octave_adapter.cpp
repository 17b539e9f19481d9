// Octave build of a library: exports Octave's C MEX entry point, forwards it to MEXFUNCTION,
// and implements the by-reference interface the entry layer calls on top of Octave's own.
// Octave's error call does not return either: it unwinds to the interpreter, which frees every
// array the call created.
#include <mex.h>
#include <octave/quit.h>

#include <unistd.h>

#include <string>

#include "gateway/mex_api.hpp"
#include "platform/c_mex_common.hpp"
#include "varnholt/interrupt.hpp"

extern "C" void MEXFUNCTION(const std::int64_t* nlhs, MxArray** plhs, const std::int64_t* nrhs,
                            MxArray* const* prhs);

namespace {
// Throws Octave's interrupt exception when Ctrl-C was pressed since the last poll.
void poll_octave_interrupt() { octave_quit(); }
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void mexFunction(int nlhs, mxArray* plhs[], int nrhs,
                                                        const mxArray* prhs[]) {
  const varnholt::InterruptPollScope interruptible(&poll_octave_interrupt);
  const std::int64_t out_count = nlhs, in_count = nrhs;
  MEXFUNCTION(&out_count, reinterpret_cast<MxArray**>(plhs), &in_count,
              reinterpret_cast<MxArray* const*>(const_cast<mxArray**>(prhs)));
}

// Octave's interface has no lookup by class name; the numeric classes are named here.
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
  };
  const std::string wanted(name, name_len);
  for (const Named& c : kClasses)
    if (wanted == c.name) return static_cast<std::int32_t>(c.id);
  return static_cast<std::int32_t>(mxUNKNOWN_CLASS);
}

void MEXERRMSGIDANDTXT(const char* id, const char* text, std::size_t id_len,
                       std::size_t text_len) {
  mexErrMsgIdAndTxt(std::string(id, id_len).c_str(), "%s", std::string(text, text_len).c_str());
  __builtin_unreachable();
}

void MEXPRINTF(const char* text, std::size_t text_len) {
  mexPrintf("%s", std::string(text, text_len).c_str());
  mexEvalString("fflush (stdout);");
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

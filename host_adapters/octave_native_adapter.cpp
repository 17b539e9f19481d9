// Octave-native build of a library (an oct-file): defines the function VARNHOLT_LIBRARY (the
// installer DEFUN_DLD would write, with the help text read from the library's help file), runs
// the entry layer on the call, and implements the by-reference interface the entry layer calls
// on Octave's own values. An output is a buffer from std::allocator<double>, left uninitialised
// for the kernel to write, and handed to Octave as the data of its result array: written once
// and never copied (a MEX file's outputs are copied into fresh Octave arrays when it returns).
// The call's frame owns every buffer not yet handed over, so an error of the call, thrown as the
// entry layer's HostError, frees them on its way out; the function's outermost frame turns it into
// Octave's error, once that frame is gone.
//
// Built from this file, the library's entry file gateway/<function name>.cpp, gateway/gateway.cpp
// and the kernel's sources, with -DVARNHOLT_LIBRARY=<function name>, the name of the function
// and of the installer Octave looks for.
#include <octave/oct.h>
#include <octave/octave.h>
#include <octave/pager.h>
#include <octave/quit.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

// The interface stays inside this library even where its symbols would be exported by default:
// another library loaded into the same process defines the same names.
#pragma GCC visibility push(hidden)
#include "gateway/library.hpp"
#pragma GCC visibility pop
#include "system/system_resources.hpp"
#include "varnholt/interrupt.hpp"

#define VARNHOLT_STRING_OF(x) #x
#define VARNHOLT_NAME_OF(x) VARNHOLT_STRING_OF(x)

struct MxArray {
  // An input of the call, and its double data once asked for (shared with the value, no copy).
  octave_value value;
  NDArray input;
  // Its extents as 64-bit integers, once asked for.
  std::vector<std::int64_t> extents;
  // An output: its buffer of count elements, owned here until handed to Octave.
  double* data = nullptr;
  std::size_t count = 0;
  dim_vector dims;

  MxArray() = default;
  MxArray(const MxArray&) = delete;
  MxArray& operator=(const MxArray&) = delete;
  ~MxArray() {
    if (data != nullptr) std::allocator<double>().deallocate(data, count);
  }
};

namespace {

constexpr const char* kName = VARNHOLT_NAME_OF(VARNHOLT_LIBRARY);
// Class ids of this adapter: a name's position in kClassNames ("double" at 6, as MATLAB counts).
constexpr const char* kClassNames[] = {"unknown", "cell",   "struct", "logical", "char",   "void",
                                       "double",  "single", "int8",   "uint8",   "int16",  "uint16",
                                       "int32",   "uint32", "int64",  "uint64",  "function_handle"};
constexpr std::int32_t kUnknownClass = 0, kDoubleClass = 6;
std::int32_t class_id(const std::string& name) {
  for (std::int32_t id = 1; id < static_cast<std::int32_t>(std::size(kClassNames)); ++id)
    if (name == kClassNames[id]) return id;
  return kUnknownClass;
}

// What one call has created; the innermost call of this thread is current.
struct CallFrame {
  std::vector<std::unique_ptr<MxArray>> outputs;
  std::vector<std::unique_ptr<MxArray>> elements;  // of cell inputs, as asked for
};
thread_local CallFrame* t_frame = nullptr;

// Huge pages for the 2 MiB-aligned interior of a large output: its first touch, which otherwise
// costs more than many kernels' arithmetic, takes a fraction of the time.
constexpr std::size_t kHugeAdviceBytes = 8 * varnholt::system::kHugePageBytes;

void advise_huge_pages(double* p, std::size_t bytes) {
  if (bytes >= kHugeAdviceBytes) varnholt::system::advise_huge_pages(p, bytes);
}

// The identifier of the library's out-of-memory error, the one its own checks raise.
const char* out_of_memory_id() {
  if (varnholt::gateway::kLibrary.out_of_memory_id != nullptr)
    return varnholt::gateway::kLibrary.out_of_memory_id;
  const std::string name = kName;
  if (name == "varnholt_propagate") return "varnholt:propagate:outOfMemory";
  if (name.rfind("varnholt_", 0) == 0) return "varnholt:layout:outOfMemory";
  return "MATLAB:dblmat:outOfMemory";
}

// A new output array of doubles, its elements uninitialised. Only real double arrays are asked
// for by the entry layer.
MxArray* create_output(const std::int64_t* ndim, const std::int64_t* dims,
                       const std::int32_t* classid, const std::int32_t* complexity) {
  if (*classid != kDoubleClass || *complexity != 0)
    varnholt::gateway::raise("Octave:internal", "only real double outputs are created");
  const int n = *ndim > 2 ? static_cast<int>(*ndim) : 2;
  auto a = std::make_unique<MxArray>();
  a->dims.resize(n);
  std::size_t count = 1;
  for (int i = 0; i < n; ++i) {
    const std::int64_t d = i < *ndim && dims[i] > 0 ? dims[i] : (i < *ndim ? 0 : 1);
    a->dims(i) = static_cast<octave_idx_type>(d);
    count *= static_cast<std::size_t>(d);
  }
  try {
    a->data = std::allocator<double>().allocate(count);
  } catch (const std::bad_alloc&) {
    varnholt::gateway::raise(out_of_memory_id(), "failed to allocate %zu bytes of memory",
                             sizeof(double) * count);
  }
  a->count = count;
  advise_huge_pages(a->data, sizeof(double) * count);
  t_frame->outputs.push_back(std::move(a));
  return t_frame->outputs.back().get();
}

// The output as an Octave array that owns its buffer from now on.
octave_value hand_over(MxArray* a) {
  NDArray result(Array<double>(a->data, a->dims));
  a->data = nullptr;
  return octave_value(result);
}

// Throws Octave's interrupt exception when Ctrl-C was pressed since the last poll.
void poll_octave_interrupt() { octave_quit(); }

// The call: the arguments as input handles, the entry layer, the outputs handed over into result;
// false, with the error to raise, when it failed.
bool run_call(const octave_value_list& args, int nargout, octave_value_list& result,
              varnholt::gateway::CallError& err) {
  const varnholt::InterruptPollScope interruptible(&poll_octave_interrupt);
  CallFrame frame;
  CallFrame* const outer = t_frame;
  t_frame = &frame;
  struct Restore {
    CallFrame* outer;
    ~Restore() { t_frame = outer; }
  } restore{outer};

  const std::int64_t nrhs = args.length(), nlhs = nargout;
  std::vector<MxArray> inputs(static_cast<std::size_t>(nrhs));
  std::vector<MxArray*> in(static_cast<std::size_t>(nrhs));
  for (std::int64_t k = 0; k < nrhs; ++k) {
    inputs[k].value = args(k);
    in[k] = &inputs[k];
  }
  const std::int64_t returned = nlhs < 1 ? 1 : nlhs;
  std::vector<MxArray*> out(static_cast<std::size_t>(returned), nullptr);
  if (!varnholt::gateway::try_library_call(nlhs, out.data(), nrhs, in.data(), err)) return false;
  for (std::int64_t k = 0; k < returned; ++k)
    result(k) = hand_over(out[k]);
  return true;
}

// The function Octave calls, the call's outermost frame: its error is raised once the result is
// gone too.
octave_value_list call_library(const octave_value_list& args, int nargout) {
  varnholt::gateway::CallError err;
  {
    octave_value_list result;
    if (run_call(args, nargout, result, err)) return result;
  }
  error_with_id(err.id, "%s: %s", kName, err.text);
}

// The help text is the leading comment block of NAME.m beside the library (the file that holds
// its tests), shown as "help" shows it for a MEX file: each line without its comment sign.
std::string help_text(const std::string& library_file) {
  const std::size_t slash = library_file.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : library_file.substr(0, slash);
  std::ifstream file(folder + "/" + kName + ".m");
  std::string line, text;
  while (std::getline(file, line) && !line.empty() && line[0] == '%')
    text += line.substr(1) + "\n";
  return text;
}

}  // namespace

#define VARNHOLT_JOIN_TOKENS(a, b) a##b
#define VARNHOLT_JOIN(a, b) VARNHOLT_JOIN_TOKENS(a, b)

// Octave loads the library through its installer, GNAME, the one symbol it exports.
extern "C" __attribute__((visibility("default"))) octave_function* VARNHOLT_JOIN(
    G, VARNHOLT_LIBRARY)(const octave::dynamic_library& library, bool relative) {
  check_version(OCTAVE_API_VERSION, kName);
  octave_dld_function* f =
      octave_dld_function::create(&call_library, library, kName, help_text(library.file_name()));
  if (relative) f->mark_relative();
  return f;
}

#pragma GCC visibility push(hidden)
extern "C" {

double* MXGETPR(MxArray* const* array) {
  MxArray* a = *array;
  if (a->data != nullptr) return a->data;
  if (a->input.isempty() && a->value.numel() > 0) a->input = a->value.array_value();
  return const_cast<double*>(a->input.data());
}

std::int32_t MXCLASSIDFROMCLASSNAME(const char* name, std::size_t name_len) {
  return class_id(std::string(name, name_len));
}

MxArray* MXCREATEUNINITNUMERICARRAY730(const std::int64_t* ndim, const std::int64_t* dims,
                                       const std::int32_t* classid,
                                       const std::int32_t* complexflag) {
  return create_output(ndim, dims, classid, complexflag);
}

MxArray* MXCREATENUMERICARRAY730(const std::int64_t* ndim, const std::int64_t* dims,
                                 const std::int32_t* classid, const std::int32_t* complexflag) {
  MxArray* a = create_output(ndim, dims, classid, complexflag);
  if (a->count > 0) std::memset(a->data, 0, sizeof(double) * a->count);  // data may be null when empty
  return a;
}

std::int32_t MXISDOUBLE(MxArray* const* array) { return (*array)->value.is_double_type() ? 1 : 0; }
std::int32_t MXISCOMPLEX(MxArray* const* array) { return (*array)->value.iscomplex() ? 1 : 0; }
std::int32_t MXISSPARSE(MxArray* const* array) { return (*array)->value.issparse() ? 1 : 0; }
std::int64_t MXGETNUMBEROFELEMENTS730(MxArray* const* array) {
  return static_cast<std::int64_t>((*array)->value.numel());
}
std::int32_t MXGETCLASSID(MxArray* const* array) { return class_id((*array)->value.class_name()); }

std::int64_t MXGETNUMBEROFDIMENSIONS730(MxArray* const* array) { return (*array)->value.ndims(); }
const std::int64_t* MXGETDIMENSIONS730(MxArray* const* array) {
  MxArray* a = *array;
  const dim_vector d = a->value.dims();
  a->extents.resize(static_cast<std::size_t>(d.ndims()));
  for (int i = 0; i < d.ndims(); ++i) a->extents[i] = d(i);
  return a->extents.data();
}
std::int32_t MXISCELL(MxArray* const* array) { return (*array)->value.iscell() ? 1 : 0; }
// One-based, as the by-reference interface counts.
MxArray* MXGETCELL730(MxArray* const* array, const std::int64_t* index) {
  const octave_value& cell = (*array)->value;
  if (!cell.iscell() || *index < 1 || *index > static_cast<std::int64_t>(cell.numel()))
    return nullptr;
  auto element = std::make_unique<MxArray>();
  element->value = cell.cell_value()(static_cast<octave_idx_type>(*index - 1));
  t_frame->elements.push_back(std::move(element));
  return t_frame->elements.back().get();
}
std::int32_t MXISCHAR(MxArray* const* array) { return (*array)->value.is_string() ? 1 : 0; }
// At most the smaller of size and the buffer's length, the rest blank, no NUL.
std::int32_t MXGETSTRING730(MxArray* const* array, char* buffer, const std::int64_t* size,
                            std::size_t buffer_len) {
  const std::size_t room = *size < 0 ? 0 : std::min<std::size_t>(*size, buffer_len);
  const bool text = (*array)->value.is_string();
  const std::string chars = text ? (*array)->value.string_value() : std::string();
  const std::size_t n = std::min(room, chars.size());
  std::memcpy(buffer, chars.data(), n);
  std::memset(buffer + n, ' ', buffer_len - n);
  return text && n == chars.size() ? 0 : 1;
}
std::int32_t MXISLOGICAL(MxArray* const* array) { return (*array)->value.islogical() ? 1 : 0; }
double MXGETSCALAR(MxArray* const* array) {
  const octave_value& v = (*array)->value;
  return v.numel() > 0 && (v.isnumeric() || v.islogical() || v.is_string()) ? v.array_value()(0) : 0;
}
std::int32_t MEXPRINTF(const char* text, std::size_t text_len) {
  octave_stdout.write(text, static_cast<std::streamsize>(text_len));
  octave_stdout.flush();
  return static_cast<std::int32_t>(text_len);
}
// A terminal on both ends, or the desktop.
std::int32_t MEXISINTERACTIVE() {
  return octave::application::is_gui_running() || (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO))
             ? 1
             : 0;
}

}  // extern "C"
#pragma GCC visibility pop

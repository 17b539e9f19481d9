// MEXFUNCTION, step by step: the two count checks, the input checks, the dimensions, the extents,
// the input sizes, the four outputs, the kernel call, the handles handed back. Every check comes
// before any output is created, so an error never leaves a resource of ours behind.
#include "gateway/gateway.hpp"

#include <cmath>
#include <new>

#include "gateway/entry_support.hpp"
#include "engine/thirteen_input_call.hpp"

namespace varnholt::gateway {

// The host-free checks and plan of the thirteen-input call.
using engine::check_input_count;
using engine::check_input_sizes;
using engine::input_type_error;
using engine::kFirstDimensionInput;
using engine::kLibraryCallInputs;
using engine::kLibraryCallOutputs;
using engine::out_of_memory_error;
using engine::plan_thirteen_input_call;
using engine::read_thread_count;
using engine::run_library_kernel;
using engine::ThirteenInputCall;
using engine::zero_uncomputed_orders;

namespace {

constexpr int kInputs = kLibraryCallInputs;
constexpr int kOutputs = kLibraryCallOutputs;

void check_input_types(MxArray* const* prhs, std::int64_t count) {
  for (int k = 1; k <= count; ++k) {
    MxArray* const* a = &prhs[k - 1];
    if (!MXISDOUBLE(a) || MXISCOMPLEX(a) || MXISSPARSE(a)) {
      CallError err;
      input_type_error(k, err);
      raise(err);
    }
  }
}

// The first element of input k, or NaN when it has none.
double first_element(MxArray* const* prhs, int k) {
  MxArray* const* a = &prhs[k - 1];
  return element_count(a) >= 1 ? MXGETPR(a)[0] : NAN;
}

// Outputs are created uninitialised: the kernel writes every element but those that
// zero_uncomputed_orders writes.
MxArray* create_output(int k, const ThirteenInputCall& e) {
  const std::int64_t dims[6] = {e.N4, e.slots, e.N5, e.N5, e.N5, e.N5};
  return create(k + 2, dims);
}

// Everything of a call up to the kernel: the checks, the dimensions, the outputs, the data.
struct PreparedCall {
  ThirteenInputCall e;
  MxArray* out[kOutputs];
  double* out_data[kOutputs];
  const double* in[8];
};

void prepare(std::int64_t nrhs_checked_inputs, MxArray* const* prhs, PreparedCall& c) {
  check_input_types(prhs, nrhs_checked_inputs);
  double first[5];
  for (int k = 0; k < 5; ++k)
    first[k] = first_element(prhs, kFirstDimensionInput + k);
  CallError err;
  if (!plan_thirteen_input_call(first, c.e, err)) raise(err);
  std::int64_t held[8];
  for (int k = 1; k <= 8; ++k)
    held[k - 1] = element_count(&prhs[k - 1]);
  if (!check_input_sizes(held, c.e, err)) raise(err);

  for (int k = 1; k <= kOutputs; ++k) {
    c.out[k - 1] = create_output(k, c.e);
    c.out_data[k - 1] = MXGETPR(&c.out[k - 1]);
  }
  zero_uncomputed_orders(c.e, c.out_data);
  for (int k = 1; k <= 8; ++k)
    c.in[k - 1] = MXGETPR(&prhs[k - 1]);
}

// Runs the kernel; a workspace it cannot allocate becomes the out-of-memory error of the call.
template <typename Kernel>
void run_kernel(const Kernel& kernel, const PreparedCall& c) {
  try {
    kernel();
  } catch (const std::bad_alloc&) {
    CallError err;
    out_of_memory_error(c.e, err);
    raise(err);
  }
}

// The caller always has room for one output; the outputs not handed back are the platform's to
// destroy at the end of the call.
void hand_back(std::int64_t nlhs, MxArray** plhs, const PreparedCall& c) {
  const std::int64_t handed_back = nlhs < 1 ? 1 : nlhs;
  for (std::int64_t k = 0; k < handed_back; ++k)
    plhs[k] = c.out[k];
}

}  // namespace

void run_mexfunction(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs, MxArray* const* prhs,
                     MomentKernelFn* kernel) {
  CallError err;
  if (!check_input_count(nrhs, false, err)) raise(err);
  if (nlhs > kOutputs) raise("MATLAB:dblmat:nOutput", "Too many output arguments.");
  PreparedCall c;
  prepare(kInputs, prhs, c);
  run_kernel([&] { run_library_kernel(kernel, c.out_data, c.in, c.e); }, c);
  hand_back(nlhs, plhs, c);
}

void run_mexfunction_threaded(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs,
                              MxArray* const* prhs, ThreadedKernelFn* kernel) {
  CallError err;
  if (!check_input_count(nrhs, true, err)) raise(err);
  if (nlhs > kOutputs) raise("MATLAB:dblmat:nOutput", "Too many output arguments.");
  PreparedCall c;
  prepare(nrhs, prhs, c);
  int threads = 0;
  if (nrhs == kInputs + 1 && !read_thread_count(first_element(prhs, kInputs + 1), threads, err))
    raise(err);
  run_kernel([&] { run_library_kernel(kernel, threads, c.out_data, c.in, c.e); }, c);
  hand_back(nlhs, plhs, c);
}

}  // namespace varnholt::gateway

// The thirteen-input call without its host: the checks of the inputs' types, the reading of N1..N5
// (and of the fast library's thread count), the extents, the input sizes, the zeros of the
// orders above N3 and the call of the library's kernel. A host (the array interface of
// gateway.cpp, the Python module) reads its arrays, asks these functions and raises the error
// they fill in as its own.
#pragma once

#include <cstdint>

#include "engine/call_checks.hpp"
#include "kernel_common/call_frame.hpp"
#include "varnholt/fast_kernel.hpp"
#include "varnholt/moment_kernel.hpp"

namespace varnholt::engine {

constexpr int kLibraryCallInputs = 13;
constexpr int kLibraryCallOutputs = 4;
constexpr int kFirstDimensionInput = 9;  // inputs 9..13 are N1..N5

// The call as the kernels read it, and the element counts it needs.
struct ThirteenInputCall : CallFrame {
  std::int64_t dims[5] = {};  // N1..N5 as truncated
  std::int64_t in_count[8] = {};
  std::int64_t out_count[4] = {};
};

// The input count: thirteen, or fourteen with a thread count where the library takes one.
bool check_input_count(std::int64_t nrhs, bool takes_threads, CallError& err);

// The error of input k that is not a real double array.
void input_type_error(int k, CallError& err);

// N1..N5 from the first elements of inputs 9..13 (NaN for an input without elements), truncated
// toward zero, and the extents of the call; false with err filled for a call that cannot be held.
bool plan_thirteen_input_call(const double first[5], ThirteenInputCall& c, CallError& err);

// Every input holds at least the elements the call reads (held[k-1]: the count of input k).
bool check_input_sizes(const std::int64_t held[8], const ThirteenInputCall& c, CallError& err);

// The optional thread count from the first element of input 14 (NaN without one), truncated
// toward zero and read by the rule of kernel_common/threads.hpp: below 1 leaves the choice to
// the library (0), more than kMaxThreads asks for kMaxThreads.
bool read_thread_count(double first, int& threads, CallError& err);

// The out-of-memory error of the call.
void out_of_memory_error(const ThirteenInputCall& c, CallError& err);

// Every kernel writes every slot of the orders it computes, and slot 1 of every order when
// N2 == 1 (the initial arrays); this writes the zeros of the other slots of the orders above N3.
void zero_uncomputed_orders(const ThirteenInputCall& c, double* const out[4]);

// A kernel that shares its work among threads: the seventeen arguments and a thread count.
using ThreadedKernelFn = decltype(fast::MOMENTKERNEL);

// The library's kernel on the call's outputs and inputs (OUT1..OUT4, IN1..IN8) and its N1..N5:
// the seventeen arguments, or eighteen with the thread count of the fast library's kernel.
void run_library_kernel(MomentKernelFn* kernel, double* const out[4], const double* const in[8],
                        const ThirteenInputCall& c);
void run_library_kernel(ThreadedKernelFn* kernel, int threads, double* const out[4],
                        const double* const in[8], const ThirteenInputCall& c);

}  // namespace varnholt::engine

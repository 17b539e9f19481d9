// One call of a kernel, built once by its caller (a library's MOMENTKERNEL, the call by name,
// a test) and read by const& by each kernel's run(): the call's extents, its arrays and their
// layouts, the steps each output slot keeps, the way through the kernel, and the call's context
// (the instruction set and threads that run, the progress report, the interrupt poll). Arrays of
// order k are at index k - 1; only those of the orders up to frame.order are read or written:
//   in[k-1]          the rows' initial arrays, [N4, N5^k] (INk)
//   transition[k-1]  the map's arrays, [N5, N5^k] (IN4+k)
//   out[k-1]         the outputs, [N4, slots, N5^k] (OUTk)
// A trailing index run (i1..ik) is flattened as i1 + i2*N5 + ... (zero-based, i1 fastest). An
// array marked packed holds instead one column per sorted tuple, [lead, C(N5+k-1, k)], in the
// order of kernel_common/sorted_tuples.hpp.
//
// The thirteen-input form (keep null, nothing packed, orders up to four), which every kernel runs:
// slot first_step + j holds the state after j + 1 steps, and slot 0 the initial arrays when
// first_step is 1 (varnholt/moment_kernel.hpp). With keep, which only the fast kernel runs:
// slot m holds the state after keep[m] steps, `runs` steps are run (the largest keep[m]), and
// the slots with keep[m] == 0 are left to the caller; first_step is then 0.
#pragma once

#include <cstdint>

#include "kernel_common/call_context.hpp"
#include "kernel_common/call_frame.hpp"
#include "kernel_common/kernel_options.hpp"
#include "varnholt/max_order.hpp"

namespace varnholt {

struct PropagationProblem {
  CallFrame frame;
  const double* in[kMaxOrder] = {};
  const double* transition[kMaxOrder] = {};
  double* out[kMaxOrder] = {};
  bool in_packed[kMaxOrder] = {};
  bool transition_packed[kMaxOrder] = {};
  bool out_packed = false;
  const std::int64_t* keep = nullptr;
  std::int64_t runs = 0;
  // The route and the scratch (options.isa is the set asked for, resolved into context.isa).
  KernelOptions options;
  // Resolved once, when the problem is built; the fast kernel reports progress as steps done
  // over all rows (fractional) of `runs`.
  CallContext context;

  bool thirteen_input_form() const {
    if (keep != nullptr || out_packed || frame.order > kThirteenInputMaxOrder) return false;
    for (int k = 0; k < kMaxOrder; ++k)
      if (in_packed[k] || transition_packed[k]) return false;
    return true;
  }
};

// The thirteen-input call as a problem, its extents read as every kernel reads them
// (read_call), on `threads` threads as resolved by the caller (compute::call_threads; the exact
// kernels run on one).
inline PropagationProblem thirteen_input_problem(
    double* OUT1, double* OUT2, double* OUT3, double* OUT4, const double* IN1, const double* IN2,
    const double* IN3, const double* IN4, const double* IN5, const double* IN6, const double* IN7,
    const double* IN8, std::int64_t N1, std::int64_t N2, std::int64_t N3, std::int64_t N4,
    std::int64_t N5, const KernelOptions& options, int threads = 1) {
  PropagationProblem p;
  p.frame = read_call(N1, N2, N3, N4, N5);
  constexpr int K = kThirteenInputMaxOrder;
  const double* const in[2 * K] = {IN1, IN2, IN3, IN4, IN5, IN6, IN7, IN8};
  double* const out[K] = {OUT1, OUT2, OUT3, OUT4};
  for (int k = 0; k < K; ++k) {
    p.in[k] = in[k];
    p.transition[k] = in[K + k];
    p.out[k] = out[k];
  }
  p.options = options;
  p.context = call_context(options.isa, threads);
  return p;
}

}  // namespace varnholt

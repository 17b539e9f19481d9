// One call of a kernel, built once by its caller (a library's MOMENTKERNEL, the call by name,
// a test) and read by const& by each kernel's run(): the call's extents, its arrays, the
// threads and the way through the kernel. Every kernel reads the arrays of the thirteen-input
// call (varnholt/moment_kernel.hpp) in full layout:
//   in[k-1]          INk,   [N4, N5^k]
//   transition[k-1]  IN4+k, [N5, N5^k]
//   out[k-1]         OUTk,  [N4, slots, N5^k]
// Only the arrays of the orders up to frame.order are read or written.
#pragma once

#include <cstdint>

#include "kernel_common/call_frame.hpp"
#include "kernel_common/max_order.hpp"
#include "kernel_common/options.hpp"
#include "kernel_common/threads.hpp"

namespace varnholt {

struct MomentProblem {
  CallFrame frame;
  const double* in[kMaxOrder] = {};
  const double* transition[kMaxOrder] = {};
  double* out[kMaxOrder] = {};
  // The count named (named_threads: 1..kMaxThreads), or 0 for none: the fast kernel then takes
  // its own choice for the call. The exact kernels run on the calling thread.
  int threads = 0;
  // The instruction set (chosen once, when the problem is built), the route and the scratch.
  Options options;
};

// The thirteen-input call as a problem, its extents read as every kernel reads them
// (read_call); threads as named by the caller (below 1: none).
inline MomentProblem moment_problem(double* OUT1, double* OUT2, double* OUT3, double* OUT4,
                                    const double* IN1, const double* IN2, const double* IN3,
                                    const double* IN4, const double* IN5, const double* IN6,
                                    const double* IN7, const double* IN8, std::int64_t N1,
                                    std::int64_t N2, std::int64_t N3, std::int64_t N4,
                                    std::int64_t N5, const Options& options, int threads = 0) {
  MomentProblem p;
  p.frame = read_call(N1, N2, N3, N4, N5);
  const double* const in[2 * kMaxOrder] = {IN1, IN2, IN3, IN4, IN5, IN6, IN7, IN8};
  double* const out[kMaxOrder] = {OUT1, OUT2, OUT3, OUT4};
  for (int k = 0; k < kMaxOrder; ++k) {
    p.in[k] = in[k];
    p.transition[k] = in[kMaxOrder + k];
    p.out[k] = out[k];
  }
  p.threads = named_threads(threads);
  p.options = options;
  return p;
}

}  // namespace varnholt

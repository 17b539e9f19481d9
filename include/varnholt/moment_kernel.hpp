// The two exact kernels (MOMENTKERNEL): propagate derivative arrays of orders one to four of a
// batch of N4 scalar functions of N5 variables through repeated composition with a fixed
// transition map.
//
// Call contract (kept by every kernel, the fast one of fast_kernel.hpp too; every argument is read
// by reference, nothing is returned):
//   OUT1..OUT4  output arrays [N4, N1+N2, N5^k], column-major. Every slot of the orders up to N3
//               is written, and slot 1 of every order when N2 == 1; the other slots of the orders
//               above N3 are left as they are (zero-filled outputs give the extension functions'
//               zeros there).
//   IN1..IN4    initial derivative arrays [N4, N5^k], rows first.
//   IN5..IN8    transition derivative arrays [N5, N5^k]: IN5(a, j) = d g_a / d x_j, and so on.
//   N1, N2      N1 + N2 slots; N2 == 1 puts the initial arrays in slot 1 and computes N1 steps.
//   N3          highest order computed (order one always, at most four).
//   N4, N5      rows and variables.
// A trailing index run (i1..ik) is flattened as i1 + i2*N5 + ... (zero-based, i1 fastest), so
// OUTk(t, v, i1..ik) lies at t + v*N4 + flat(i1..ik)*N4*(N1+N2). N4 and N5 below zero count as
// zero; the slot count is max(0, N1 + N2).
#pragma once

#include <cstdint>

#include "varnholt/api.hpp"

namespace varnholt {

// The signature of the exact kernels; a library's entry file (gateway/) binds one of them.
using MomentKernelFn = void(double* OUT1, double* OUT2, double* OUT3, double* OUT4,
                            const double* IN1, const double* IN2, const double* IN3,
                            const double* IN4, const double* IN5, const double* IN6,
                            const double* IN7, const double* IN8, const std::int64_t& N1,
                            const std::int64_t& N2, const std::int64_t& N3,
                            const std::int64_t& N4, const std::int64_t& N5);

namespace current {
// Kernel of Varnholt_v3_Mex: all rows at once, sorted index tuples computed from Kronecker weights
// and copied to every arrangement; on every call creates "tmp.txt" in the working directory,
// empty, when no entry of that name exists (an existing one is neither opened nor followed).
VARNHOLT_API MomentKernelFn MOMENTKERNEL;
}  // namespace current

namespace legacy {
// Kernel of Varnholt_Mex: one row at a time, chain-rule terms as nested sums; order four computes
// every ordered tuple on its own.
VARNHOLT_API MomentKernelFn MOMENTKERNEL;
}  // namespace legacy

}  // namespace varnholt

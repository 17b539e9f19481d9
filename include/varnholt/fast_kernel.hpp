// The fast kernel (MOMENTKERNEL): the same call as the two exact kernels (see moment_kernel.hpp)
// plus a thread count, for large models.
//
// It computes the same derivative arrays as the exact kernels for inputs that are symmetric in
// their trailing indices, with its own fixed order of rounding:
//   - every chain-rule term is a sequence of one-index contractions (one transition factor at a
//     time), so a step costs about N4*N5^5 multiply-adds instead of about N4*N5^8/24;
//   - IN2..IN8 are read only at nondecreasing trailing indices (i1 <= i2 <= ...), that is the
//     inputs are taken as symmetric; the other entries never influence a computed slot;
//   - only sorted index tuples are computed; every computed slot of OUT2..OUT4 is copied to all
//     arrangements and is therefore exactly symmetric;
//   - when N2 == 1, slot 1 holds IN1..IN4 as given, element for element, as in the exact kernels;
//   - slots and orders follow N1..N5 exactly as in the exact kernels; nothing else is written and
//     no file is touched.
// Every sum runs in a fixed order from +0, with separate multiply and add. Threads share the rows:
// the rows are cut into blocks, and each block runs every step on one thread with its own
// workspace; no sum is split and no row depends on the cut, so results are bit-identical for
// every thread count, every run and every instruction set the kernel dispatches to (portable,
// AVX2 or AVX-512, without fused multiply-add, chosen at run time).
#pragma once

#include <cstdint>

#include "varnholt/moment_kernel.hpp"

namespace varnholt::fast {

// threads: the number of threads that share the work, the calling thread included; more than
// 256 run 256, and a count below 1 names none: the call then runs on default_threads(N1, N2, N3,
// N4, N5), the library's own choice for it.
VARNHOLT_API void MOMENTKERNEL(double* OUT1, double* OUT2, double* OUT3, double* OUT4,
                               const double* IN1, const double* IN2, const double* IN3,
                               const double* IN4, const double* IN5, const double* IN6,
                               const double* IN7, const double* IN8, const std::int64_t& N1,
                               const std::int64_t& N2, const std::int64_t& N3,
                               const std::int64_t& N4, const std::int64_t& N5, int threads);

// The processors this process may use (at least 1): on Linux its affinity mask and the CPU quota
// of its cgroups, on Windows its affinity mask; 256 at most.
VARNHOLT_API int default_threads();

// The thread count the library takes for a call when none is given: default_threads() at most,
// and fewer where more threads would not make the call faster (one for a small call, which then
// starts no thread). Arguments as for MOMENTKERNEL.
VARNHOLT_API int default_threads(std::int64_t N1, std::int64_t N2, std::int64_t N3, std::int64_t N4,
                                 std::int64_t N5);

}  // namespace varnholt::fast

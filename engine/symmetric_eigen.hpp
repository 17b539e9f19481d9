// The symmetric eigendecomposition A = Q diag(lambda) Q' of the Gaussian factor, its inner loops
// on one path per instruction set (eigen_loops.hpp), the same bits on each: Householder
// reflections to tridiagonal form (each step one pass over the block it changes), Q formed from
// the reflections, then implicit QL sweeps with Wilkinson's shift, their plane rotations applied
// to the rows of Q in blocks, shared among threads. Every operation runs in a fixed order,
// whatever the path and the thread count; the interrupt hook is polled about every million
// elements changed.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel_common/call_context.hpp"

namespace varnholt::engine {

// A [n, n] symmetric, column-major, its largest magnitude near one (overwritten); lambda [n] in
// the order of Q's columns [n, n]; the inner loops those of the context's instruction set, on
// its threads. Throws Error varnholt:FUNCTION:notConverged where the values take more
// than 30 n sweeps.
void symmetric_eigen(const char* function, std::int64_t n, double* A, std::vector<double>& lambda,
                     std::vector<double>& Q, const CallContext& context);

}  // namespace varnholt::engine

// The symmetric eigendecomposition A = Q diag(lambda) Q' of the Gaussian factor, one path per
// instruction set, the same bits on each: Householder reflections to tridiagonal form (each step
// one pass over the block it changes), Q formed from the reflections, then implicit QL sweeps
// with Wilkinson's shift, their plane rotations applied to the rows of Q in blocks, shared among
// threads. Every operation runs in a fixed order, whatever the path and the thread count; the
// interrupt hook is polled about every million multiply-adds.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel_common/isa.hpp"

namespace varnholt::engine {

// A [n, n] symmetric, column-major, its largest magnitude near one (overwritten); lambda [n] in
// the order of Q's columns [n, n]. Throws PropagateError varnholt:FUNCTION:notConverged where the
// values take more than 30 n sweeps.
using DecomposeFn = void(const char* function, std::int64_t n, double* A,
                         std::vector<double>& lambda, std::vector<double>& Q, int threads);

namespace portable {
DecomposeFn decompose;
}
namespace avx2 {
DecomposeFn decompose;
}
namespace avx512 {
DecomposeFn decompose;
}

// The path to run when `isa` is asked for, or the widest the processor runs below it.
inline DecomposeFn* select_eigen_path(Isa isa) {
  static DecomposeFn* const portable = &portable::decompose;
  static DecomposeFn* const avx2 = &avx2::decompose;
  static DecomposeFn* const avx512 = &avx512::decompose;
  static PathTable<DecomposeFn*> paths = {&portable, &avx2, &avx512};
  return select_path(paths, isa);
}

}  // namespace varnholt::engine

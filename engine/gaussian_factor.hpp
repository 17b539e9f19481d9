// A factor of a covariance matrix: Sigma = L * L' with L [n, m], m the numerical rank, from the
// symmetric eigendecomposition (Householder tridiagonal form, then implicit QL sweeps, every
// operation in a fixed order), so that a rank-deficient Sigma is taken as it is. The
// decomposition runs on Sigma scaled by a power of two near one, so that the factor is right at
// every scale a double holds.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/call_description.hpp"
#include "varnholt/propagate.hpp"

namespace varnholt::engine {

struct GaussianFactor {
  std::int64_t n = 0, m = 0;
  std::vector<double> L;  // [n, m] column-major: L(:, i) = v_i * sqrt(lambda_i), lambda_i > 0
};

// Checks Sigma [n, n] (data given) and factors it on up to `threads` threads (below 1: one; the
// rotations, the part that shares, start a team per batch, which a loaded machine makes slower
// than one thread), with the same bits for every count; polls the interrupt hook. Throws
// Error varnholt:FUNCTION:
//   notFinite     an element NaN or infinite
//   notSymmetric  |Sigma(a, b) - Sigma(b, a)| above 16 eps max|Sigma| (within that, the mean of
//                 the two is taken)
//   indefinite    an eigenvalue below -16 n eps max|lambda| (above it and up to that bound, zero)
//   notConverged  the QL sweeps did not converge (not seen in practice)
GaussianFactor gaussian_factor(const char* function, const double* Sigma, std::int64_t n,
                               int threads, Notation notation = Notation::octave);

}  // namespace varnholt::engine

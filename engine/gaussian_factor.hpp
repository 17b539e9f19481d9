// A factor of a covariance matrix: Sigma = L * L' with L [n, m], m the numerical rank, from the
// symmetric eigendecomposition (cyclic Jacobi rotations in a fixed order), so that a
// rank-deficient Sigma is taken as it is.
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

// Checks Sigma [n, n] (data given) and factors it; throws Error varnholt:FUNCTION:
//   notFinite     an element NaN or infinite
//   notSymmetric  |Sigma(a, b) - Sigma(b, a)| above 16 eps max|Sigma| (within that, the mean of
//                 the two is taken)
//   indefinite    an eigenvalue below -16 n eps max|lambda| (above it and up to that bound, zero)
GaussianFactor gaussian_factor(const char* function, const double* Sigma, std::int64_t n,
                               Notation notation);

}  // namespace varnholt::engine

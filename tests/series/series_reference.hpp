// A plain reference for the chain rule at any order: truncated power series in long double,
// written apart from the kernels (no shared table but the packed layout's column order).
// A monomial is its exponent vector; a series maps monomials to coefficients. The rows'
// derivative arrays become Taylor coefficients (over alpha!), each step substitutes the map's
// series (less its value) into them, and the result turns back into derivatives.
#pragma once

#include <cstdint>
#include <vector>

namespace varnholt::testing {

// Packed derivative arrays of orders 1..K: A[k - 1] is [lead, C(n+k-1, k)], column-major.
using PackedArrays = std::vector<std::vector<double>>;
using PackedResult = std::vector<std::vector<long double>>;

// The rows' arrays after each of steps 1..steps: result[step - 1][k - 1] [rows, C(n+k-1, k)].
std::vector<PackedResult> reference_steps(const PackedArrays& F, const PackedArrays& G,
                                          std::int64_t rows, std::int64_t n, int K, int steps);

}  // namespace varnholt::testing

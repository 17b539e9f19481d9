// Reference results for every kernel, computed without the chain rule: every row's function and
// the transition become polynomials truncated at total degree four (Taylor polynomials at the
// fixed point 0), the composition is formed by substituting and multiplying polynomials in long
// double, and the derivative arrays are read back from the coefficients.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/fixtures.hpp"

namespace varnholt::testing {

// The outputs of a call in the layout of run_kernel: slot v holds the derivative arrays of row t
// composed with v copies of the transition (v - 1 and slot 1 = the inputs when N2 == 1). Orders
// above min(max(N3, 1), 4) are zero in the computed slots. Inputs are read as derivative arrays
// of their symmetric part: every arrangement of a tuple contributes to the same monomial.
Outputs oracle_outputs(const Problem& p);

// Entries of one order and one slot, all rows: element (t, flat) at t + flat * N4.
std::vector<double> slot_block(const Dims& d, const Outputs& o, int order, std::int64_t v);

// max |got - want| over the block <= rel_tol * max |want|; a block that is zero in want must be
// exactly zero in got. Entries can cancel to nearly zero, so an elementwise relative test would
// ask more than rounding allows; every entry of a block is a sum of products of the same inputs,
// so the block's largest entry sets the scale of the rounding error of all of them.
::testing::AssertionResult NormwiseClose(const std::vector<double>& got,
                                         const std::vector<double>& want, double rel_tol);

// NormwiseClose for every slot of the orders first_order..last_order; reports the first block
// that fails with its order and slot (one-based).
::testing::AssertionResult SlotsNormwiseClose(const Dims& d, const Outputs& got,
                                              const Outputs& want, int first_order, int last_order,
                                              double rel_tol);

}  // namespace varnholt::testing

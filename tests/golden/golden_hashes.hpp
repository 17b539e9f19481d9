// The fast kernel's stored bits at sizes too large to store every output element: a table of
// calls on inputs from a generator of this file alone (a hash of array, row and column), each
// with one 64-bit FNV-1a hash (hex) of the bit patterns of every output array, recorded from the
// kernel as it stood before its products were re-blocked.
#pragma once

#include <string>
#include <vector>

#include "tests/support/fixtures.hpp"

namespace varnholt::testing {

struct HashedCase {
  Problem problem;
  std::string bits;  // the hashes of OUT1..OUT4, separated by spaces
};

// The hashes of OUT1..OUT4 in the form of HashedCase::bits.
std::string output_hashes(const std::vector<double> (&out)[4]);

std::vector<HashedCase> fast_hashed_cases();

}  // namespace varnholt::testing

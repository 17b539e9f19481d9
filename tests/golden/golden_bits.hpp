// Stored output bits of a few small calls (golden_bits.txt), for every kernel. The file holds
// each case's inputs and each kernel's outputs as the hexadecimal bit patterns of the doubles,
// so the comparison needs no arithmetic of this machine besides the kernels'.
//
// Layout, whitespace-separated: "case N1 N2 N3 N4 N5", then for each array a name (in1..in8, or
// the kernel name and the order, "current1".."fast4"), its element count and its elements as
// 16 hex digits, ending with "end".
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fixtures.hpp"

namespace varnholt::testing {

struct GoldenCase {
  Problem problem;
  std::map<std::string, std::vector<double>> outputs;  // "current1" -> OUT1 of the current kernel
};

void write_golden(std::ostream& os, const GoldenCase& c);
// False when the stream ends before a whole case.
bool read_golden(std::istream& is, GoldenCase& c);

}  // namespace varnholt::testing

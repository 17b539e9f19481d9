// The check that a full derivative array is symmetric in its trailing indices, as every method
// and answer takes it to be (each reads its own arrangements of a tuple, so a non-symmetric array
// gives results that differ by method). An entry is refused when it differs from the entry at
// the sorted arrangement of its trailing indices by more than kSymmetryTolerance times the
// largest magnitude of its row in that array; the message names the first such entry in the
// array's element order. Every function that reads full arrays runs it unless its
// CheckSymmetry option turns it off; the thirteen-input libraries never do.
#pragma once

#include <cstdint>

#include "engine/call_description.hpp"

namespace varnholt::engine {

constexpr double kSymmetryTolerance = 1e-10;

// A: the view of an order-j array (j >= 2) held in full, [lead..., n^j] or [lead..., n, ..., n],
// rows = the product of its leading extents. `who` names it in messages ("F{2}", "A").
bool check_symmetric(const char* function, const char* who, const ArrayView& a,
                     std::int64_t rows, std::int64_t n, int j, Notation notation,
                     CallError& err);

}  // namespace varnholt::engine

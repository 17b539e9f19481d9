// Index tuples of the tests: zero-based trailing indices held in vectors, first index fastest,
// and the offsets of the elements they name.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/fixtures.hpp"

namespace varnholt::testing {

using Tuple = std::vector<std::int64_t>;

// Every tuple of k indices in 0..n5-1, in flat order (first index fastest).
std::vector<Tuple> all_tuples(std::int64_t n5, int k);
// The k digits of a flat index, first fastest.
Tuple tuple_of(std::int64_t n5, int k, std::int64_t flat_index);
std::int64_t flat_of(std::int64_t n5, const Tuple& idx);

bool is_sorted_tuple(const Tuple& idx);
Tuple sorted_copy(Tuple idx);
// Flat index of the nondecreasing arrangement of the tuple at flat_index.
std::int64_t sorted_flat(std::int64_t n5, int k, std::int64_t flat_index);

// Offset of OUTk(t, v, idx) for a tuple held in a vector.
std::int64_t out_pos(const Dims& d, std::int64_t t, std::int64_t v, const Tuple& idx);

}  // namespace varnholt::testing

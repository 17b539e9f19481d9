// Helpers of the current-kernel tests: a run with sentinel-filled outputs and guard zones, the
// index tuples (zero-based, first index fastest) and element offsets for tuples held in vectors.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/fixtures.hpp"

namespace varnholt::testing {

inline const double kSentinel = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kGuard = 8;

// Calls the current kernel with every output element, and kGuard elements past each output's
// end, set to kSentinel. Checks that the guard zones are untouched and strips them.
Outputs run_prefilled(const Problem& p);

// Every tuple of k indices in 0..n5-1, first index fastest (flat order).
std::vector<std::vector<std::int64_t>> all_tuples(std::int64_t n5, int k);
bool is_sorted_tuple(const std::vector<std::int64_t>& idx);
std::vector<std::int64_t> sorted_copy(std::vector<std::int64_t> idx);
std::int64_t flat_of(std::int64_t n5, const std::vector<std::int64_t>& idx);

// Offset of OUTk(t, v, idx) for a tuple held in a vector.
std::int64_t out_pos(const Dims& d, std::int64_t t, std::int64_t v,
                     const std::vector<std::int64_t>& idx);

}  // namespace varnholt::testing

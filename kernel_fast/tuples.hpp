// Sorted index tuples of orders 0..kMaxOrder over n variables (kernel_common/sorted_tuples.hpp:
// rank order lexicographic with the first index slowest, canonical flat index the sorted
// arrangement's, first index fastest), with the rank of every arrangement in a table.
#pragma once

#include <cstdint>
#include <memory>

#include "kernel_common/sorted_tuples.hpp"

namespace varnholt::fast {

struct Tuples : common::SortedTuples {
  std::unique_ptr<std::int64_t[]> rank[kMaxOrder + 1];  // rank[k][flat], flat < n^k
};

// Tables up to order max_order (at most kMaxOrder), all but the rank tables, which are allocated
// and left for fill_ranks: they are the large part and are filled in ranges by several threads.
Tuples make_tuples(std::int64_t n, int max_order);

// rank[k][f] for flat indices f in [f0, f1).
void fill_ranks(Tuples& t, int k, std::int64_t f0, std::int64_t f1);

// Packs rows [t0, t0 + rows) of an array [lead, n^k] by sorted tuples: row vector r is column
// canon[k][r] of the input, the arrangement with nondecreasing indices. No other column is read.
// Only row vectors [r0, r1) are packed.
void pack(const Tuples& t, int k, std::int64_t lead, std::int64_t t0, std::int64_t rows,
          std::int64_t r0, std::int64_t r1, const double* in, double* packed);

}  // namespace varnholt::fast

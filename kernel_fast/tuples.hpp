// Sorted index tuples of orders 0..4 over n variables (zero-based).
//
// A sorted tuple (i1 <= i2 <= ... <= ik) has a rank in lexicographic order with i1 slowest, so
// tuples that differ only in their last index have consecutive ranks. Its canonical flat index is
// i1 + i2*n + ... + ik*n^(k-1), the smallest index fastest. Every arrangement of a tuple has the
// rank of the sorted tuple.
#pragma once

#include <cstdint>
#include <vector>

namespace varnholt::fast {

struct Tuples {
  std::int64_t n = 0;
  int max_order = 0;
  std::int64_t count[5] = {1, 0, 0, 0, 0};  // sorted tuples of each order
  std::int64_t full[5] = {1, 0, 0, 0, 0};   // n^k
  std::vector<std::int64_t> rank[5];        // rank[k][flat], flat < n^k, any arrangement
  std::vector<std::int64_t> canon[5];       // canon[k][r]: canonical flat index of tuple r
  std::vector<std::int32_t> digits[5];      // digits[k][r*k + m]: index m of tuple r, ascending
};

// Tables up to order max_order (at most 4).
Tuples make_tuples(std::int64_t n, int max_order);

}  // namespace varnholt::fast

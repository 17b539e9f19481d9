// Sorted index tuples of orders 0..4 over n variables (zero-based).
//
// A sorted tuple (i1 <= i2 <= ... <= ik) has a rank in lexicographic order with i1 slowest, so
// tuples that differ only in their last index have consecutive ranks. Its canonical flat index is
// i1 + i2*n + ... + ik*n^(k-1), the smallest index fastest. Every arrangement of a tuple has the
// rank of the sorted tuple.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace varnholt::fast {

struct Tuples {
  std::int64_t n = 0;
  std::int64_t count[5] = {1, 0, 0, 0, 0};  // sorted tuples of each order
  std::int64_t full[5] = {1, 0, 0, 0, 0};   // n^k
  std::unique_ptr<std::int64_t[]> rank[5];  // rank[k][flat], flat < n^k, any arrangement
  std::vector<std::int64_t> canon[5];       // canon[k][r]: canonical flat index of tuple r
  std::vector<std::int32_t> digits[5];      // digits[k][r*k + m]: index m of tuple r, ascending
  // weight[L][d]: share of a digit d that has L digits from it to the end of the tuple in the
  // rank, so that rank = sum over positions m of weight[k - m][i_m] (see fill_ranks).
  std::vector<std::int64_t> weight[5];
};

// Tables up to order max_order (at most 4), all but the rank tables, which are allocated and
// left for fill_ranks: they are the large part and are filled in ranges by several threads.
Tuples make_tuples(std::int64_t n, int max_order);

// rank[k][f] for flat indices f in [f0, f1).
void fill_ranks(Tuples& t, int k, std::int64_t f0, std::int64_t f1);

// Packs rows [t0, t0 + rows) of an array [lead, n^k] by sorted tuples: row vector r is column
// canon[k][r] of the input, the arrangement with nondecreasing indices. No other column is read.
// Only row vectors [r0, r1) are packed.
void pack(const Tuples& t, int k, std::int64_t lead, std::int64_t t0, std::int64_t rows,
          std::int64_t r0, std::int64_t r1, const double* in, double* packed);

}  // namespace varnholt::fast

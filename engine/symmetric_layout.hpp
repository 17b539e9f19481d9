// Full and packed storage of symmetric derivative arrays (see varnholt/propagate.hpp): an
// order-k array over n variables, one column per ordered index tuple (full, n^k columns) or per
// sorted tuple (packed, C(n+k-1, k) columns, rank order lexicographic with the first index
// slowest; the tuples are those of kernel_common/sorted_tuples.hpp). Columns of `rows` doubles;
// the source's columns lie `from` doubles apart and the destination's `to`, so that a slot of an
// array [rows, slots, ...] is read or written in place. Orders 1..kMaxOrder.
#pragma once

#include <cstdint>

namespace varnholt::engine {

// Column r of P from the column of A at the sorted arrangement of tuple r (i1 <= ... <= ik,
// flat index i1 + i2*n + ...).
void pack_columns(const double* A, std::int64_t from, std::int64_t rows, std::int64_t n, int k,
                  double* P, std::int64_t to);
// Every arrangement of tuple r in A from column r of P.
void unpack_columns(const double* P, std::int64_t from, std::int64_t rows, std::int64_t n, int k,
                    double* A, std::int64_t to);
// Every column of A [rows, columns].
void copy_columns(const double* A, std::int64_t from, std::int64_t rows, std::int64_t columns,
                  double* out, std::int64_t to);

}  // namespace varnholt::engine

/*
 * Converts arrays symmetric in their trailing indices between full and packed column layouts. One
 * enumerator produces the sorted tuples and their ranks; packing, unpacking and the tuple table
 * all run on it, so they agree on the column order. The rank picks the packed column, and the
 * flattened tuple picks the full one.
 */
#include "gateway/symmetric_layout.hpp"

#include <algorithm>

#include "kernel_common/copy_doubles.hpp"
#include "varnholt/propagate.hpp"

namespace varnholt::gateway {

namespace {

// Calls visit(r, d) for every sorted tuple d[0] <= ... <= d[k-1] (zero-based) in rank order:
// an odometer whose last index turns fastest.
template <class Visit>
void for_each_sorted_tuple(std::int64_t n, int k, Visit visit) {
  if (n <= 0 || k < 1 || k > 4) return;
  std::int64_t d[4] = {0, 0, 0, 0};
  for (std::int64_t r = 0;; ++r) {
    visit(r, d);
    int m = k - 1;
    // Indices at n-1 cannot grow, so the one before them advances and the rest restart at its new
    // value, which keeps the tuple sorted: for n=3, k=2, (0,2) is followed by (1,1).
    while (m >= 0 && d[m] == n - 1)
      --m;
    if (m < 0) return;
    ++d[m];
    for (int i = m + 1; i < k; ++i)
      d[i] = d[m];
  }
}

// Horner's rule from the last index, so d[0] varies fastest: n=3, d=(1,2) gives 2*3+1 = 7.
std::int64_t flat_of(const std::int64_t* d, std::int64_t n, int k) {
  std::int64_t f = 0;
  for (int m = k - 1; m >= 0; --m)
    f = f * n + d[m];
  return f;
}

}  // namespace

// from and to are the distances in doubles between column starts; they may exceed rows, leaving
// the gap untouched.
void pack_columns(const double* A, std::int64_t from, std::int64_t rows, std::int64_t n, int k,
                  double* P, std::int64_t to) {
  for_each_sorted_tuple(n, k, [&](std::int64_t r, const std::int64_t* d) {
    copy_doubles(P + r * to, A + flat_of(d, n, k) * from, rows);
  });
}

void unpack_columns(const double* P, std::int64_t from, std::int64_t rows, std::int64_t n, int k,
                    double* A, std::int64_t to) {
  for_each_sorted_tuple(n, k, [&](std::int64_t r, const std::int64_t* d) {
    // Permute a copy, since d is the enumerator's own state.
    std::int64_t p[4];
    std::copy(d, d + k, p);
    // Starting sorted, next_permutation reaches each distinct arrangement once: (0,0,1) yields
    // three copies, not six.
    do
      copy_doubles(A + flat_of(p, n, k) * to, P + r * from, rows);
    while (std::next_permutation(p, p + k));
  });
}

void copy_columns(const double* A, std::int64_t from, std::int64_t rows, std::int64_t columns,
                  double* out, std::int64_t to) {
  for (std::int64_t c = 0; c < columns; ++c)
    copy_doubles(out + c * to, A + c * from, rows);
}

}  // namespace varnholt::gateway

namespace varnholt {

using gateway::pack_columns;
using gateway::unpack_columns;

std::int64_t sorted_tuple_count(std::int64_t n, int k) {
  if (n <= 0 || k < 0) return k == 0 ? 1 : 0;
  __int128 c = 1;
  for (int i = 1; i <= k; ++i) {
    // The division is exact, as c is a binomial coefficient after every pass: n=3, k=2 gives 3,
    // then 3*4/2 = 6.
    c = c * (n + i - 1) / i;
    if (c > INT64_MAX) return INT64_MAX;
  }
  return static_cast<std::int64_t>(c);
}

void sorted_tuples(std::int64_t n, int k, double* T) {
  const std::int64_t count = sorted_tuple_count(n, k);
  gateway::for_each_sorted_tuple(n, k, [&](std::int64_t r, const std::int64_t* d) {
    for (int m = 0; m < k; ++m)
      T[r + m * count] = static_cast<double>(d[m] + 1);
  });
}

void pack_symmetric(const double* A, std::int64_t rows, std::int64_t n, int k, double* P) {
  pack_columns(A, rows, rows, n, k, P, rows);
}

void unpack_symmetric(const double* P, std::int64_t rows, std::int64_t n, int k, double* A) {
  unpack_columns(P, rows, rows, n, k, A, rows);
}

}  // namespace varnholt

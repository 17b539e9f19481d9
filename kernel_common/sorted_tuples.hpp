// Sorted index tuples over n variables (zero-based), the one home of their enumeration, rank and
// arrangements for the kernels, the layouts and the answers.
//
// A sorted tuple of order k is i1 <= i2 <= ... <= ik. The sorted tuples of an order are ranked
// lexicographically with i1 slowest (the packed layout's column order), so tuples that differ
// only in their last index have consecutive ranks; there are C(n+k-1, k) of them. An ordered
// tuple's flat index is i1 + i2*n + ... + ik*n^(k-1), the first index fastest (the full layout's
// column order); its sorted arrangement is the canonical one, and every arrangement has the rank
// of its sorted tuple.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "varnholt/max_order.hpp"

namespace varnholt::common {

// C(n+k-1, k), saturated at INT64_MAX; 1 for k = 0, 0 for n <= 0 or k < 0 otherwise.
std::int64_t sorted_tuple_count(std::int64_t n, int k);

// Calls visit(r, d) for every sorted tuple d[0] <= ... <= d[k-1] of order k (1..kMaxOrder) in
// rank order r = 0, 1, ...: an odometer whose last index turns fastest.
template <class Visit>
void for_each_sorted_tuple(std::int64_t n, int k, Visit&& visit) {
  if (n <= 0 || k < 1 || k > kMaxOrder) return;
  std::int64_t d[kMaxOrder] = {};
  for (std::int64_t r = 0;; ++r) {
    visit(r, static_cast<const std::int64_t*>(d));
    int m = k - 1;
    while (m >= 0 && d[m] == n - 1)
      --m;
    if (m < 0) return;
    ++d[m];
    for (int i = m + 1; i < k; ++i)
      d[i] = d[m];
  }
}

// The sorted tuples of order K in rank order, one array each.
template <int K>
std::vector<std::array<std::int64_t, K>> sorted_tuple_list(std::int64_t n) {
  static_assert(K >= 1 && K <= kMaxOrder, "an order the system has");
  std::vector<std::array<std::int64_t, K>> list;
  for_each_sorted_tuple(n, K, [&](std::int64_t, const std::int64_t* d) {
    std::array<std::int64_t, K> t;
    for (int m = 0; m < K; ++m)
      t[m] = d[m];
    list.push_back(t);
  });
  return list;
}

// Flat index of the ordered tuple d[0..k-1] over n variables, d[0] fastest.
template <class Index>
inline std::int64_t flat_index(const Index* d, std::int64_t n, int k) {
  std::int64_t flat = 0;
  for (int m = k - 1; m >= 0; --m)
    flat = flat * n + d[m];
  return flat;
}

// s[0..k-1] = d[0..k-1] sorted ascending, by insertion as the digits are read (k is at most
// kMaxOrder); s may be d.
template <class In, class Out>
inline void sorted_copy(const In* d, int k, Out* s) {
  for (int m = 0; m < k; ++m) {
    const Out v = d[m];
    int i = m;
    for (; i > 0 && s[i - 1] > v; --i)
      s[i] = s[i - 1];
    s[i] = v;
  }
}

// Sorts s[0..k-1] ascending in place.
template <class Index>
inline void sort_indices(Index* s, int k) {
  sorted_copy(s, k, s);
}

// One compare-exchange of a sorting network: a <= b afterwards.
inline void order_pair(std::int64_t& a, std::int64_t& b) {
  const std::int64_t lo = std::min(a, b);
  b = std::max(a, b);
  a = lo;
}

// Sorts s[0..K-1] ascending in place with a fixed network of compare-exchanges for the orders two
// to four (no branch on the data), insertion sort beyond: for loops that sort every position of
// an array.
template <int K>
inline void sort_indices_fixed(std::int64_t* s) {
  if constexpr (K == 2) {
    order_pair(s[0], s[1]);
  } else if constexpr (K == 3) {
    order_pair(s[0], s[1]), order_pair(s[1], s[2]), order_pair(s[0], s[1]);
  } else if constexpr (K == 4) {
    order_pair(s[0], s[1]), order_pair(s[2], s[3]), order_pair(s[0], s[2]);
    order_pair(s[1], s[3]), order_pair(s[1], s[2]);
  } else {
    sort_indices(s, K);
  }
}

// The sorted tuple s + (v) of order k + 1 from the sorted tuple s of order k, into out.
template <class Index>
inline void insert_index(const Index* s, int k, Index v, Index* out) {
  int i = 0;
  for (; i < k && s[i] <= v; ++i)
    out[i] = s[i];
  out[i] = v;
  for (; i < k; ++i)
    out[i + 1] = s[i];
}

// Calls visit(a) for every arrangement a of the sorted tuple s[0..k-1] other than s itself, once
// per distinct arrangement, in lexicographic order (a sum over them runs in this order).
template <class Index, class Visit>
void for_each_other_arrangement(const Index* s, int k, Visit&& visit) {
  Index a[kMaxOrder];
  for (int m = 0; m < k; ++m)
    a[m] = s[m];
  while (std::next_permutation(a, a + k))
    visit(static_cast<const Index*>(a));
}

// alpha! of a sorted tuple s[0..k-1]: the product of the factorials of how often each index
// occurs (k!/alpha! is its number of distinct arrangements).
template <class Index>
inline double index_factorials(const Index* s, int k) {
  double f = 1;
  int run = 1;
  for (int m = 1; m < k; ++m) {
    run = s[m] == s[m - 1] ? run + 1 : 1;
    f *= run;
  }
  return f;
}

// Ranks of sorted tuples of orders 1..max_order over n variables. The tuples of order L whose
// indices are all >= d form the tail of the rank order that starts at first_L(d), the rank of the
// first tuple with leading index d, so
//   rank_k(i1, i2, ..., ik) = first_k(i1) + rank_{k-1}(i2, ..., ik) - first_{k-1}(i1),
// and unrolled, rank_k = sum_m weight[k - m][i_m] with weight[L][d] = first_L(d) - first_{L-1}(d)
// (first_0 = 0).
class SortedRanks {
 public:
  SortedRanks() = default;
  SortedRanks(std::int64_t n, int max_order);

  // Rank of the sorted tuple s[0] <= ... <= s[k-1].
  template <class Index>
  std::int64_t of_sorted(const Index* s, int k) const {
    std::int64_t r = 0;
    for (int m = 0; m < k; ++m)
      r += weight_[k - m][static_cast<std::size_t>(s[m])];
    return r;
  }

  // Rank of the sorted arrangement of d[0..k-1], in any order.
  template <class Index>
  std::int64_t of(const Index* d, int k) const {
    std::int64_t s[kMaxOrder];
    sorted_copy(d, k, s);
    return of_sorted(s, k);
  }

 private:
  std::vector<std::int64_t> weight_[kMaxOrder + 1];
};

// The sorted tuples of orders 0..max_order over n variables, listed.
struct SortedTuples {
  std::int64_t n = 0;
  std::int64_t count[kMaxOrder + 1] = {1};          // sorted tuples of each order
  std::int64_t full[kMaxOrder + 1] = {1};           // n^k, saturated at INT64_MAX
  std::vector<std::int64_t> canon[kMaxOrder + 1];   // canon[k][r]: flat index of tuple r
  std::vector<std::int32_t> digits[kMaxOrder + 1];  // digits[k][r*k + m]: index m of tuple r
  SortedRanks ranks;
};

SortedTuples make_sorted_tuples(std::int64_t n, int max_order);

}  // namespace varnholt::common

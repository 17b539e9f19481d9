// The shared sorted tuples against brute force: every ordered tuple of a few small n and every
// order, sorted by the standard library and ranked by its place in a sorted list of the distinct
// sorted tuples.
#include "kernel_common/sorted_tuples.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace varnholt::common {
namespace {

using Tuple = std::vector<std::int64_t>;

Tuple digits_of(std::int64_t flat, std::int64_t n, int k) {
  Tuple d(static_cast<std::size_t>(k));
  for (int m = 0; m < k; ++m, flat /= n)
    d[m] = flat % n;
  return d;
}

// sort_indices_fixed<K> at the tuple's order K (a network up to four, insertion beyond).
template <int K = 1>
Tuple sorted_by_network(const Tuple& d) {
  if constexpr (K < kMaxOrder)
    if (d.size() > static_cast<std::size_t>(K)) return sorted_by_network<K + 1>(d);
  std::int64_t s[K];
  std::copy(d.begin(), d.end(), s);
  sort_indices_fixed<K>(s);
  return Tuple(s, s + K);
}

// Every order up to kMaxOrder while the ordered tuples stay few enough to list (3^12 of them).
TEST(SortedTuples, EnumerationRankAndTablesAgreeWithBruteForce) {
  constexpr std::int64_t kMostOrdered = 600000;
  for (std::int64_t n : {1, 2, 3, 5}) {
    const SortedTuples t = make_sorted_tuples(n, kMaxOrder);
    const SortedRanks ranks(n, kMaxOrder);
    std::int64_t full = 1;
    for (int k = 1; k <= kMaxOrder; ++k) {
      SCOPED_TRACE(testing::Message() << "n " << n << ", k " << k);
      full *= n;
      if (full > kMostOrdered) break;
      // The distinct sorted tuples, in lexicographic order with the first index slowest.
      std::set<Tuple> sorted;
      for (std::int64_t f = 0; f < full; ++f) {
        Tuple d = digits_of(f, n, k);
        std::sort(d.begin(), d.end());
        sorted.insert(d);
      }
      const std::vector<Tuple> expected(sorted.begin(), sorted.end());
      std::map<Tuple, std::int64_t> rank_of;
      for (std::size_t r = 0; r < expected.size(); ++r)
        rank_of[expected[r]] = static_cast<std::int64_t>(r);

      ASSERT_EQ(sorted_tuple_count(n, k), static_cast<std::int64_t>(expected.size()));
      ASSERT_EQ(t.count[k], static_cast<std::int64_t>(expected.size()));
      ASSERT_EQ(t.full[k], full);
      std::vector<Tuple> listed;
      for_each_sorted_tuple(n, k, [&](std::int64_t r, const std::int64_t* d) {
        EXPECT_EQ(r, static_cast<std::int64_t>(listed.size()));
        listed.push_back(Tuple(d, d + k));
      });
      ASSERT_EQ(listed, expected);
      for (std::int64_t r = 0; r < t.count[k]; ++r) {
        const std::int32_t* d = t.digits[k].data() + r * k;
        EXPECT_EQ(Tuple(d, d + k), expected[r]);
        EXPECT_EQ(t.canon[k][r], flat_index(d, n, k));
        EXPECT_EQ(ranks.of_sorted(d, k), r);
        EXPECT_EQ(t.ranks.of_sorted(d, k), r);
      }
      // Every ordered tuple: its sorted arrangement and rank, by both sorts.
      for (std::int64_t f = 0; f < full; ++f) {
        const Tuple d = digits_of(f, n, k);
        Tuple s = d;
        std::sort(s.begin(), s.end());
        Tuple by_insertion = d;
        sort_indices(by_insertion.data(), k);
        EXPECT_EQ(by_insertion, s);
        EXPECT_EQ(sorted_by_network(d), s);
        EXPECT_EQ(ranks.of(d.data(), k), rank_of[s]);
      }
    }
  }
}

TEST(SortedTuples, ArrangementsAreTheDistinctOthersInLexicographicOrder) {
  const std::int64_t n = 4;
  for (int k = 1; k <= 6; ++k)
    for_each_sorted_tuple(n, k, [&](std::int64_t, const std::int64_t* s) {
      std::vector<Tuple> seen;
      for_each_other_arrangement(s, k,
                                 [&](const std::int64_t* a) { seen.push_back(Tuple(a, a + k)); });
      // All distinct orderings of s, less s itself, each once and ascending.
      std::set<Tuple> all;
      Tuple p(s, s + k);
      do
        all.insert(p);
      while (std::next_permutation(p.begin(), p.end()));
      all.erase(Tuple(s, s + k));
      EXPECT_EQ(seen, std::vector<Tuple>(all.begin(), all.end()));
      double k_factorial = 1;
      for (int m = 2; m <= k; ++m)
        k_factorial *= m;
      EXPECT_EQ(static_cast<double>(seen.size() + 1), k_factorial / index_factorials(s, k));
    });
}

TEST(SortedTuples, InsertIndexKeepsTheTupleSorted) {
  const std::int32_t s[3] = {1, 3, 3};
  // The values cover a place before the first index, between two, after the last, and ties with a
  // single and with a repeated index.
  const struct {
    std::int32_t v;
    std::vector<std::int32_t> out;
  } cases[] = {{0, {0, 1, 3, 3}},
               {1, {1, 1, 3, 3}},
               {2, {1, 2, 3, 3}},
               {3, {1, 3, 3, 3}},
               {7, {1, 3, 3, 7}}};
  for (const auto& c : cases) {
    // The result is one longer than the input and goes to its own array, so s can serve every
    // case.
    std::int32_t out[4];
    insert_index(s, 3, c.v, out);
    EXPECT_EQ(std::vector<std::int32_t>(out, out + 4), c.out) << "v " << c.v;
  }
}

TEST(SortedTuples, CountIsTheBinomialSaturatedAtTheLargestSize) {
  const struct {
    std::int64_t n;
    int k;
    std::int64_t count;
  } cases[] = {{0, 0, 1},
               {-3, 0, 1},
               {0, 2, 0},
               {-1, 3, 0},
               {5, -1, 0},
               {10, 4, 715},
               {1, 4, 1},
               {100000, 4, 4166916671250025000},
               {INT64_MAX, 1, INT64_MAX},
               {INT64_MAX, 2, INT64_MAX},
               {3037000500, 2, 4611686020018625250},
               {std::int64_t{1} << 32, 4, INT64_MAX},
               {6, 12, 6188},
               {20, 12, 141120525},
               {40, 12, 158753389900},
               {195, 12, 8795548359217331075},  // the largest n whose order-12 count fits
               {196, 12, INT64_MAX},
               {1 << 30, 12, INT64_MAX}};
  for (const auto& c : cases)
    EXPECT_EQ(sorted_tuple_count(c.n, c.k), c.count) << "n " << c.n << ", k " << c.k;
}

// Ranks at every order up to the largest n whose order-12 count fits: the first, second, last
// tuple and the last one led by index 0 (rank C(n+k-2, k-1) - 1), where an overflow of a weight
// would show. An n past that count builds the tables of the orders that fit only.
TEST(SortedTuples, RanksHoldUpToTheLargestCountAtEveryOrder) {
  for (std::int64_t n : {6, 20, 195}) {
    const SortedRanks ranks(n, kMaxOrder);
    for (int k = 1; k <= kMaxOrder; ++k) {
      SCOPED_TRACE(testing::Message() << "n " << n << ", k " << k);
      std::vector<std::int64_t> s(static_cast<std::size_t>(k), 0);
      EXPECT_EQ(ranks.of_sorted(s.data(), k), 0);
      s[k - 1] = 1;
      EXPECT_EQ(ranks.of_sorted(s.data(), k), 1);
      std::fill(s.begin(), s.end(), n - 1);
      s[0] = 0;
      EXPECT_EQ(ranks.of_sorted(s.data(), k), sorted_tuple_count(n, k - 1) - 1);
      s[0] = n - 1;
      EXPECT_EQ(ranks.of_sorted(s.data(), k), sorted_tuple_count(n, k) - 1);
    }
  }
  const SortedRanks beyond(196, kMaxOrder);
  const std::int64_t last[11] = {195, 195, 195, 195, 195, 195, 195, 195, 195, 195, 195};
  EXPECT_EQ(beyond.of_sorted(last, 11), sorted_tuple_count(196, 11) - 1);
}

}  // namespace
}  // namespace varnholt::common

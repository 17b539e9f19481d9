#include "kernel_common/sorted_tuples.hpp"

#include <cstdint>

namespace varnholt::common {

std::int64_t sorted_tuple_count(std::int64_t n, int k) {
  if (n <= 0 || k < 0) return k == 0 ? 1 : 0;
  // c * (n + i - 1) < 2^63 * 2^64: exact in 128 bits, and so is n + i - 1.
  __int128 c = 1;
  for (int i = 1; i <= k; ++i) {
    c = c * (__int128{n} + i - 1) / i;
    if (c > INT64_MAX) return INT64_MAX;
  }
  return static_cast<std::int64_t>(c);
}

// first_L(d) = C(n+L-1, L) - C(n-d+L-1, L): all tuples of order L less those with every index
// >= d. The tables are built for n whose tuples are listed or whose arrays are stored, so the
// counts fit; an order whose count saturates (no array of it can exist) ends the tables.
SortedRanks::SortedRanks(std::int64_t n, int max_order) {
  if (n <= 0) return;
  std::vector<std::int64_t> first_prev(static_cast<std::size_t>(n), 0);
  for (int L = 1; L <= max_order && L <= kMaxOrder; ++L) {
    const std::int64_t all = sorted_tuple_count(n, L);
    if (all == INT64_MAX) return;
    weight_[L].resize(static_cast<std::size_t>(n));
    for (std::int64_t d = 0; d < n; ++d) {
      const std::int64_t first = all - sorted_tuple_count(n - d, L);
      weight_[L][static_cast<std::size_t>(d)] = first - first_prev[static_cast<std::size_t>(d)];
      first_prev[static_cast<std::size_t>(d)] = first;
    }
  }
}

SortedTuples make_sorted_tuples(std::int64_t n, int max_order) {
  SortedTuples t;
  t.n = n;
  // n^k saturated: only the orders whose arrays exist are used in full layout.
  for (int k = 1; k <= max_order; ++k)
    if (__builtin_mul_overflow(t.full[k - 1], n, &t.full[k])) t.full[k] = INT64_MAX;
  t.canon[0] = {0};
  for (int k = 1; k <= max_order; ++k)
    for_each_sorted_tuple(n, k, [&](std::int64_t, const std::int64_t* d) {
      for (int m = 0; m < k; ++m)
        t.digits[k].push_back(static_cast<std::int32_t>(d[m]));
      t.canon[k].push_back(flat_index(d, n, k));
    });
  for (int k = 1; k <= max_order; ++k)
    t.count[k] = static_cast<std::int64_t>(t.canon[k].size());
  t.ranks = SortedRanks(n, max_order);
  return t;
}

}  // namespace varnholt::common

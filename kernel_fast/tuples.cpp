#include "kernel_fast/tuples.hpp"

#include <algorithm>

namespace varnholt::fast {

namespace {

// Appends every sorted tuple of order k, lexicographically, to its digit list.
void enumerate(Tuples& t, int k, std::int64_t low, std::vector<std::int32_t>& prefix) {
  if (static_cast<int>(prefix.size()) == k) {
    t.digits[k].insert(t.digits[k].end(), prefix.begin(), prefix.end());
    return;
  }
  for (std::int64_t i = low; i < t.n; ++i) {
    prefix.push_back(static_cast<std::int32_t>(i));
    enumerate(t, k, i, prefix);
    prefix.pop_back();
  }
}

}  // namespace

Tuples make_tuples(std::int64_t n, int max_order) {
  Tuples t;
  t.n = n;
  t.max_order = max_order;
  for (int k = 1; k <= max_order; ++k)
    t.full[k] = t.full[k - 1] * n;
  t.rank[0] = {0};
  t.canon[0] = {0};
  for (int k = 1; k <= max_order; ++k) {
    std::vector<std::int32_t> prefix;
    enumerate(t, k, 0, prefix);
    t.count[k] = static_cast<std::int64_t>(t.digits[k].size()) / k;
    t.canon[k].resize(static_cast<std::size_t>(t.count[k]));
    t.rank[k].resize(static_cast<std::size_t>(t.full[k]));
    for (std::int64_t r = 0; r < t.count[k]; ++r) {
      // Every distinct arrangement of the sorted digits, the sorted one first.
      std::int32_t idx[4] = {0, 0, 0, 0};
      for (int m = 0; m < k; ++m)
        idx[m] = t.digits[k][r * k + m];
      bool first = true;
      do {
        std::int64_t flat = 0;
        for (int m = k - 1; m >= 0; --m)
          flat = flat * n + idx[m];
        if (first) t.canon[k][r] = flat;
        first = false;
        t.rank[k][flat] = r;
      } while (std::next_permutation(idx, idx + k));
    }
  }
  return t;
}

}  // namespace varnholt::fast

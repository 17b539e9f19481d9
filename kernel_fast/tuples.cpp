#include "kernel_fast/tuples.hpp"

#include <algorithm>

#include "kernel_common/copy_doubles.hpp"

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

// In lexicographic order the tuples of order L whose digits are all >= d form the tail that
// starts at first_L(d), the rank of the first tuple with leading digit d. So
//   rank_k(i1, i2, ..., ik) = first_k(i1) + rank_{k-1}(i2, ..., ik) - first_{k-1}(i1),
// and unrolled, rank_k = sum_m weight[k - m][i_m] with weight[L][d] = first_L(d) - first_{L-1}(d)
// (first_0 = 0).
Tuples make_tuples(std::int64_t n, int max_order) {
  Tuples t;
  t.n = n;
  for (int k = 1; k <= max_order; ++k)
    t.full[k] = t.full[k - 1] * n;
  t.rank[0].reset(new std::int64_t[1]{0});
  t.canon[0] = {0};
  std::vector<std::int64_t> first_prev(static_cast<std::size_t>(n), 0);
  for (int k = 1; k <= max_order; ++k) {
    std::vector<std::int32_t> prefix;
    enumerate(t, k, 0, prefix);
    t.count[k] = static_cast<std::int64_t>(t.digits[k].size()) / k;
    t.canon[k].resize(static_cast<std::size_t>(t.count[k]));
    std::vector<std::int64_t> first(static_cast<std::size_t>(n), t.count[k]);
    for (std::int64_t r = t.count[k] - 1; r >= 0; --r) {
      std::int64_t flat = 0;
      for (int m = k - 1; m >= 0; --m)
        flat = flat * n + t.digits[k][r * k + m];
      t.canon[k][r] = flat;
      first[t.digits[k][r * k]] = r;
    }
    t.weight[k].resize(static_cast<std::size_t>(n));
    for (std::int64_t d = 0; d < n; ++d)
      t.weight[k][d] = first[d] - first_prev[d];
    first_prev = first;
    t.rank[k].reset(new std::int64_t[static_cast<std::size_t>(t.full[k])]);
  }
  return t;
}

void fill_ranks(Tuples& t, int k, std::int64_t f0, std::int64_t f1) {
  const std::int64_t n = t.n;
  std::int64_t* rank = t.rank[k].get();
  for (std::int64_t f = f0; f < f1; ++f) {
    // The digits of f, smallest index first, sorted ascending by insertion.
    std::int64_t idx[4] = {0, 0, 0, 0};
    std::int64_t rest = f;
    for (int m = 0; m < k; ++m) {
      std::int64_t d = rest % n;
      rest /= n;
      int p = m;
      for (; p > 0 && idx[p - 1] > d; --p)
        idx[p] = idx[p - 1];
      idx[p] = d;
    }
    std::int64_t r = 0;
    for (int m = 0; m < k; ++m)
      r += t.weight[k - m][idx[m]];
    rank[f] = r;
  }
}

void pack(const Tuples& t, int k, std::int64_t lead, std::int64_t t0, std::int64_t rows,
          std::int64_t r0, std::int64_t r1, const double* in, double* packed) {
  for (std::int64_t r = r0; r < r1; ++r)
    copy_doubles(packed + r * rows, in + t.canon[k][r] * lead + t0, rows);
}

}  // namespace varnholt::fast

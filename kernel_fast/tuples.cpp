#include "kernel_fast/tuples.hpp"

#include "kernel_common/copy_doubles.hpp"

namespace varnholt::fast {

Tuples make_tuples(std::int64_t n, int max_order) {
  Tuples t;
  static_cast<common::SortedTuples&>(t) = common::make_sorted_tuples(n, max_order);
  t.rank[0].reset(new std::int64_t[1]{0});
  for (int k = 1; k <= max_order; ++k)
    t.rank[k].reset(new std::int64_t[static_cast<std::size_t>(t.full[k])]);
  return t;
}

void fill_ranks(Tuples& t, int k, std::int64_t f0, std::int64_t f1) {
  const std::int64_t n = t.n;
  std::int64_t* rank = t.rank[k].get();
  for (std::int64_t f = f0; f < f1; ++f) {
    // The digits of f, smallest index first, sorted ascending by insertion as they are read:
    // one pass, where sorting a copy afterwards made the table a fifth slower to fill.
    std::int64_t idx[kMaxOrder];
    std::int64_t rest = f;
    for (int m = 0; m < k; ++m) {
      const std::int64_t d = rest % n;
      rest /= n;
      int p = m;
      for (; p > 0 && idx[p - 1] > d; --p)
        idx[p] = idx[p - 1];
      idx[p] = d;
    }
    rank[f] = t.ranks.of_sorted(idx, k);
  }
}

void pack(const Tuples& t, int k, std::int64_t lead, std::int64_t t0, std::int64_t rows,
          std::int64_t r0, std::int64_t r1, const double* in, double* packed) {
  for (std::int64_t r = r0; r < r1; ++r)
    copy_doubles(packed + r * rows, in + t.canon[k][r] * lead + t0, rows);
}

}  // namespace varnholt::fast

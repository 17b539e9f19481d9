/*
 * Builds the index tables with which truncated power series are multiplied by lookup alone.
 * make_series_tables first lays out the degree offsets, then fills each monomial's degree,
 * factorial, parent and products with a single variable, and last derives the full product table
 * from these. The counting functions give the table sizes in closed form, so a caller can bound
 * memory before building anything.
 */
#include "kernel_series/series_tables.hpp"

#include "kernel_common/sorted_tuples.hpp"

namespace varnholt::series {

namespace {

// C(a, b) saturated at INT64_MAX, through the sorted-tuple count C(n + k - 1, k).
std::int64_t binomial(std::int64_t a, int b) {
  return common::sorted_tuple_count(a - b + 1, b);
}

}  // namespace

std::int64_t series_monomials(std::int64_t n, int K) {
  return binomial(n + K, K);
}

std::int64_t series_products(std::int64_t n, int K) {
  // Pairs (a, b) of total degree at most K correspond to the monomials of 2n variables; those with
  // a constant are taken away. For n = 2, K = 2: 15 - 6 = 9, the row widths 3 + 3 + 1 + 1 + 1
  // built below.
  const std::int64_t all = binomial(2 * n + K, K);
  return all == INT64_MAX ? INT64_MAX : all - series_monomials(n, K);
}

double series_step_work(std::int64_t n, int K) {
  double work = 0;
  for (int d = 0; d < K; ++d)
    work += static_cast<double>(common::sorted_tuple_count(n, d + 1)) *
            static_cast<double>(series_products(n, K - d));
  return work;
}

SeriesTables make_series_tables(std::int64_t n, int K) {
  SeriesTables t;
  t.n = n;
  t.order = K;
  t.first[0] = 0;
  for (int m = 0; m <= K; ++m)
    t.first[m + 1] = t.first[m] + common::sorted_tuple_count(n, m);
  const std::int64_t T = t.count();
  const common::SortedRanks ranks(n, K);
  const auto index_of = [&](const std::int64_t* s, int m) {
    return t.first[m] + (m == 0 ? 0 : ranks.of_sorted(s, m));
  };

  t.degree.assign(static_cast<std::size_t>(T), 0);
  t.factorial.assign(static_cast<std::size_t>(T), 1.0);
  t.last.assign(static_cast<std::size_t>(T), 0);
  std::vector<std::int32_t> parent(static_cast<std::size_t>(T), 0);
  t.up.assign(static_cast<std::size_t>(n * t.first[K]), 0);
  // The loop over tuples starts at degree 1, so the constant's children, x_i at index 1 + i, are
  // set here.
  for (std::int64_t i = 0; i < n && K >= 1; ++i)
    t.up[static_cast<std::size_t>(i * t.first[K])] = static_cast<std::int32_t>(1 + i);
  for (int m = 1; m <= K; ++m)
    common::for_each_sorted_tuple(n, m, [&](std::int64_t r, const std::int64_t* s) {
      const std::int64_t a = t.first[m] + r;
      t.degree[a] = static_cast<std::int8_t>(m);
      t.factorial[a] = common::index_factorials(s, m);
      t.last[a] = static_cast<std::int32_t>(s[m - 1]);
      parent[a] = static_cast<std::int32_t>(index_of(s, m - 1));
      if (m == K) return;
      std::int64_t grown[kMaxOrder];
      for (std::int64_t i = 0; i < n; ++i) {
        common::insert_index(s, m, i, grown);
        t.up[static_cast<std::size_t>(i * t.first[K] + a)] =
            static_cast<std::int32_t>(index_of(grown, m + 1));
      }
    });

  // Row of a = parent(a) * x_last(a): the row of its parent carried up by x_last(a).
  t.row.assign(static_cast<std::size_t>(T), 0);
  std::int64_t size = 0;
  for (std::int64_t a = 1; a < T; ++a) {
    t.row[a] = size;
    size += t.first[K - t.degree[a] + 1];
  }
  t.product.resize(static_cast<std::size_t>(size));
  for (std::int64_t a = 1; a < T; ++a) {
    const std::int64_t width = t.first[K - t.degree[a] + 1];
    std::int32_t* out = t.product.data() + t.row[a];
    const std::int32_t* up = t.up.data() + t.last[a] * t.first[K];
    // The parent is the constant, which has no row of its own to carry up.
    if (t.degree[a] == 1) {
      for (std::int64_t b = 0; b < width; ++b)
        out[b] = up[b];
    } else {
      // Ascending a means the parent's row is already filled, and it covers every b needed here.
      // from[b] has degree at most K - 1, so up has an entry for it.
      const std::int32_t* from = t.product.data() + t.row[parent[a]];
      for (std::int64_t b = 0; b < width; ++b)
        out[b] = up[from[b]];
    }
  }
  return t;
}

}  // namespace varnholt::series

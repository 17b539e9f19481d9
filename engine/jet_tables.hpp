// The monomial index of jets and the table of their truncated product, for n variables and
// order K (see varnholt/jets.hpp for the index: monomials by degree, then packed rank, the
// numbering of the series kernel's tables, from which these are made).
//
// The product c = a * b truncated after degree K sums, for each monomial g, a[alpha] * b[beta]
// over every split alpha + beta = g. The table lists these pairs grouped by g in index order,
// and within g by ascending alpha: the first pair of each group is (0, g) and the last (g, 0),
// so a product with a factor of no constant term drops the last pair of each group.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kernel_series/series_tables.hpp"

namespace varnholt::engine {

struct JetTables {
  // The monomials' numbering (first[m]: the first of degree m), alpha! of each and the table of
  // products by factor, shared with the series kernel.
  series::SeriesTables monomials;
  std::vector<std::int64_t> pair_start;  // [count + 1]: first pair of each monomial's group
  std::vector<std::int32_t> left, right;  // the pairs' alpha and beta

  std::int64_t length() const { return monomials.count(); }
  std::int64_t degree_start(int m) const { return monomials.first[m]; }
};

// Jets share their rows among threads in blocks of this many rows.
constexpr std::int64_t kJetRowsPerBlock = 32;

// The threads a jet operation of `work` multiply-adds over `rows` rows runs on: the one thread
// rule with none named, a thread per few milliseconds of work and per block of rows at most.
int jet_threads(std::int64_t rows, double work);

// Pairs in the product table of n variables and order K: C(2n+K, K), saturated at INT64_MAX.
std::int64_t jet_pair_count(std::int64_t n, int order);

// The tables of (n, K), built on first use and shared by every jet of that shape (a process-wide
// cache of the last few shapes; the tables are immutable). Throws Error when they
// cannot fit in memory or in 32-bit monomial indices.
std::shared_ptr<const JetTables> jet_tables(std::int64_t n, int order);

}  // namespace varnholt::engine

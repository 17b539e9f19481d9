// The monomials of a truncated power series in n variables up to degree K, and the tables that
// multiply two series and walk the prefix tree of sorted tuples.
//
// Numbering (graded): degree ascending, and within degree m the sorted tuples' rank (the packed
// layout's column order), so the monomial of sorted tuple r of degree m has index first[m] + r
// and the monomials of degree at most m are the prefix [0, first[m + 1]). Index 0 is the
// constant. A series truncated at degree m is held as its first[m + 1] coefficients.
#pragma once

#include <cstdint>
#include <vector>

#include "varnholt/max_order.hpp"

namespace varnholt::series {

struct SeriesTables {
  std::int64_t n = 0;
  int order = 0;                                // K
  std::int64_t first[kMaxOrder + 2] = {};       // first[m]: the first monomial of degree m
  std::vector<std::int8_t> degree;              // degree[a]
  std::vector<double> factorial;                // alpha! of monomial a
  // up[i * first[K] + b] = the monomial x_i * b, for b of degree at most K - 1: the children of
  // node b of the prefix tree are up[i][b] for i >= the last index of b.
  std::vector<std::int32_t> up;
  std::vector<std::int32_t> last;               // last (largest) index of monomial a >= 1
  // The product of monomial a (degree 1..K) with every b of degree at most K - deg(a):
  // product[row[a] + b], b in [0, first[K - deg(a) + 1]).
  std::vector<std::int64_t> row;
  std::vector<std::int32_t> product;

  std::int64_t count() const { return first[order + 1]; }  // C(n + K, K)
  std::int64_t up_at(std::int64_t i, std::int64_t b) const { return up[i * first[order] + b]; }
};

// C(n + K, K) and the entries of the product table, C(2n + K, K) - C(n + K, K) (saturated):
// what the tables hold, for the memory bound before they are built.
std::int64_t series_monomials(std::int64_t n, int K);
std::int64_t series_products(std::int64_t n, int K);

// The multiply-adds of one step of one row: sum over the nodes s of the prefix tree of depth
// d < K of the products of each child's series (degree K - d - 1) with the map's (1..K - d).
double series_step_work(std::int64_t n, int K);

// The tables of n >= 1 variables up to degree K (1..kMaxOrder); the monomial count must stay
// below 2^31.
SeriesTables make_series_tables(std::int64_t n, int K);

}  // namespace varnholt::series

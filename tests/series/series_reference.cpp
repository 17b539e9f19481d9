/*
 * Computes steps of a composition by multiplying whole truncated polynomials, so no set partition
 * is ever enumerated. The map's arrays are widened once and turned into a table of powers of each
 * component, which all rows and steps share. Each row's series is then composed term by term from
 * that table, and the unrounded long double result is the state of the next step.
 */
#include "tests/series/series_reference.hpp"

#include <map>

#include "kernel_common/sorted_tuples.hpp"

namespace varnholt::testing {

namespace {

using Monomial = std::vector<int>;
using Series = std::map<Monomial, long double>;

int degree(const Monomial& m) {
  int d = 0;
  for (int e : m)
    d += e;
  return d;
}

long double factorials(const Monomial& m) {
  long double f = 1;
  for (int e : m)
    for (int i = 2; i <= e; ++i)
      f *= i;
  return f;
}

// The monomials of each packed column of order k, in column order.
std::vector<Monomial> columns(std::int64_t n, int k) {
  std::vector<Monomial> list;
  // The visiting order becomes the column order, so entry r of the list describes packed column r.
  // With n = 2 the tuple (0, 0, 1) gives the exponents {2, 1}.
  common::for_each_sorted_tuple(n, k, [&](std::int64_t, const std::int64_t* d) {
    Monomial m(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < k; ++i)
      ++m[static_cast<std::size_t>(d[i])];
    list.push_back(m);
  });
  return list;
}

Series product(const Series& a, const Series& b, int K) {
  Series c;
  for (const auto& [ma, ca] : a)
    for (const auto& [mb, cb] : b) {
      // Degrees only add under multiplication, so a term dropped here could not contribute to an
      // order up to K later.
      if (degree(ma) + degree(mb) > K) continue;
      Monomial m = ma;
      for (std::size_t i = 0; i < m.size(); ++i)
        m[i] += mb[i];
      c[m] += ca * cb;
    }
  return c;
}

// Row t of the packed arrays as a series of Taylor coefficients.
Series series_of(const std::vector<std::vector<long double>>& A, std::int64_t lead,
                 std::int64_t t, std::int64_t n, int K) {
  // No constant term is stored; hence the e-th power of a component starts at degree e, and
  // truncation at K loses nothing that is needed.
  Series s;
  for (int k = 1; k <= K; ++k) {
    const std::vector<Monomial> cols = columns(n, k);
    // For exponents {2, 1} the derivative is divided by 2! * 1! = 2.
    for (std::size_t r = 0; r < cols.size(); ++r)
      s[cols[r]] = A[k - 1][static_cast<std::size_t>(t) + r * lead] / factorials(cols[r]);
  }
  return s;
}

}  // namespace

std::vector<PackedResult> reference_steps(const PackedArrays& F, const PackedArrays& G,
                                          std::int64_t rows, std::int64_t n, int K, int steps) {
  const auto wide = [](const PackedArrays& A) {
    PackedResult W;
    for (const auto& a : A)
      W.emplace_back(a.begin(), a.end());
    return W;
  };
  const PackedResult Gw = wide(G);
  // Powers h_i^e of the map's components, e = 0..K.
  std::vector<std::vector<Series>> power(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    const Series h = series_of(Gw, n, i, n, K);
    // The constant one sits at index 0, so that power[i][e] is the e-th power.
    power[i].push_back(Series{{Monomial(static_cast<std::size_t>(n), 0), 1.0L}});
    for (int e = 1; e <= K; ++e)
      power[i].push_back(product(power[i].back(), h, K));
  }
  std::vector<PackedResult> out;
  PackedResult state = wide(F);
  for (int step = 1; step <= steps; ++step) {
    PackedResult next;
    for (int k = 1; k <= K; ++k)
      next.emplace_back(static_cast<std::size_t>(rows * common::sorted_tuple_count(n, k)), 0.0L);
    for (std::int64_t t = 0; t < rows; ++t) {
      Series composed;
      for (const auto& [m, c] : series_of(state, rows, t, n, K)) {
        Series term{{Monomial(static_cast<std::size_t>(n), 0), c}};
        // Exponents {2, 1} turn c into c * h_0^2 * h_1.
        for (std::int64_t i = 0; i < n; ++i)
          if (m[i] > 0) term = product(term, power[i][m[i]], K);
        for (const auto& [mt, ct] : term)
          composed[mt] += ct;
      }
      for (int k = 1; k <= K; ++k) {
        const std::vector<Monomial> cols = columns(n, k);
        for (std::size_t r = 0; r < cols.size(); ++r) {
          const auto it = composed.find(cols[r]);
          next[k - 1][static_cast<std::size_t>(t) + r * rows] =
              it == composed.end() ? 0.0L : it->second * factorials(cols[r]);
        }
      }
    }
    state = next;
    out.push_back(next);
  }
  return out;
}

}  // namespace varnholt::testing

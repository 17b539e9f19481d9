#include "tests/support/oracle.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace varnholt::testing {

namespace {

using Real = long double;
constexpr int kDegree = 4;

// Monomials of degree 1..4 in n variables, each named by its sorted index tuple (x_i1 ... x_ik
// with i1 <= ... <= ik). A degree-k coefficient lives at the flattened index of its sorted tuple
// (i1 fastest) in an array of n^k entries; the entries of unsorted tuples stay zero.
struct Basis {
  std::int64_t n = 0;
  std::int64_t pow[kDegree + 1] = {1, 0, 0, 0, 0};
  std::vector<std::vector<std::int64_t>> sorted[kDegree];  // sorted[k-1]: tuples of degree k
  std::vector<std::int64_t> position[kDegree];  // flat index of a sorted tuple -> place in sorted

  std::int64_t key(const std::vector<std::int64_t>& tuple) const {
    std::int64_t f = 0;
    for (std::size_t r = tuple.size(); r-- > 0;)
      f = f * n + tuple[r];
    return f;
  }
  std::vector<std::int64_t> tuple(int k, std::int64_t flat) const {
    std::vector<std::int64_t> t(static_cast<std::size_t>(k));
    for (auto& i : t) {
      i = flat % n;
      flat /= n;
    }
    return t;
  }
};

Basis make_basis(std::int64_t n) {
  Basis b;
  b.n = n;
  for (int k = 1; k <= kDegree; ++k) {
    b.pow[k] = b.pow[k - 1] * n;
    b.position[k - 1].assign(static_cast<std::size_t>(b.pow[k]), -1);
    for (std::int64_t f = 0; f < b.pow[k]; ++f) {
      const auto t = b.tuple(k, f);
      if (!std::is_sorted(t.begin(), t.end())) continue;
      b.position[k - 1][f] = static_cast<std::int64_t>(b.sorted[k - 1].size());
      b.sorted[k - 1].push_back(t);
    }
  }
  return b;
}

struct Poly {
  std::vector<Real> c[kDegree];  // c[k-1]: degree-k coefficients at sorted flat indices
};

Poly zero_poly(const Basis& b) {
  Poly p;
  for (int k = 1; k <= kDegree; ++k)
    p.c[k - 1].assign(static_cast<std::size_t>(b.pow[k]), 0.0L);
  return p;
}

std::vector<std::int64_t> merged(const std::vector<std::int64_t>& s,
                                 const std::vector<std::int64_t>& u) {
  std::vector<std::int64_t> m(s);
  m.insert(m.end(), u.begin(), u.end());
  std::sort(m.begin(), m.end());
  return m;
}

// x * y with every term above degree four dropped. Neither factor has a constant term, so the
// dropped terms cannot feed back into degrees one to four of any later product or sum.
Poly multiply(const Basis& b, const Poly& x, const Poly& y) {
  Poly r = zero_poly(b);
  for (int kx = 1; kx < kDegree; ++kx)
    for (const auto& s : b.sorted[kx - 1]) {
      const Real cx = x.c[kx - 1][b.key(s)];
      if (cx == 0) continue;
      for (int ky = 1; kx + ky <= kDegree; ++ky)
        for (const auto& u : b.sorted[ky - 1])
          r.c[kx + ky - 1][b.key(merged(s, u))] += cx * y.c[ky - 1][b.key(u)];
    }
  return r;
}

Real factorial(int k) {
  Real f = 1;
  for (int i = 2; i <= k; ++i)
    f *= i;
  return f;
}

// Product of the factorials of the multiplicities of the values in a sorted tuple.
Real multiplicity_factor(const std::vector<std::int64_t>& s) {
  Real f = 1;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t j = i;
    while (j < s.size() && s[j] == s[i])
      ++j;
    f *= factorial(static_cast<int>(j - i));
    i = j;
  }
  return f;
}

// Taylor polynomial of row r of derivative arrays D[k-1] = [rows, n^k]:
// sum over k of (1/k!) * sum over ordered tuples of D^k[r, i1..ik] x_i1 ... x_ik.
Poly taylor_polynomial(const Basis& b, const std::vector<double>* D, std::int64_t rows,
                       std::int64_t r) {
  Poly p = zero_poly(b);
  for (int k = 1; k <= kDegree; ++k)
    for (std::int64_t f = 0; f < b.pow[k]; ++f) {
      auto t = b.tuple(k, f);
      std::sort(t.begin(), t.end());
      p.c[k - 1][b.key(t)] += static_cast<Real>(D[k - 1][r + f * rows]) / factorial(k);
    }
  return p;
}

// products[k-1][i] = g_s1 * ... * g_sk for the i-th sorted tuple s of degree k, truncated.
using Products = std::vector<Poly>[kDegree];

void transition_products(const Basis& b, const Problem& p, Products& products) {
  std::vector<Poly> g;
  for (std::int64_t a = 0; a < b.n; ++a)
    g.push_back(taylor_polynomial(b, &p.in[4], b.n, a));
  for (int k = 1; k <= kDegree; ++k)
    for (const auto& s : b.sorted[k - 1]) {
      if (k == 1) {
        products[0].push_back(g[s[0]]);
        continue;
      }
      const std::vector<std::int64_t> head(s.begin(), s.end() - 1);
      const Poly& prefix = products[k - 2][b.position[k - 2][b.key(head)]];
      products[k - 1].push_back(multiply(b, prefix, g[s.back()]));
    }
}

// f(g(x)) truncated at degree four: every monomial y_s1 ... y_sk of f replaced by its product.
Poly compose(const Basis& b, const Poly& f, const Products& products) {
  Poly r = zero_poly(b);
  for (int k = 1; k <= kDegree; ++k)
    for (std::size_t i = 0; i < b.sorted[k - 1].size(); ++i) {
      const Real cf = f.c[k - 1][b.key(b.sorted[k - 1][i])];
      if (cf == 0) continue;
      const Poly& q = products[k - 1][i];
      for (int m = 0; m < kDegree; ++m)
        for (std::size_t e = 0; e < q.c[m].size(); ++e)
          r.c[m][e] += cf * q.c[m][e];
    }
  return r;
}

// Derivative D^k[i1..ik] = (product of multiplicity factorials) * coefficient, every ordered tuple.
void write_slot(const Basis& b, const Dims& d, const Poly& f, int order, std::int64_t t,
                std::int64_t v, Outputs& o) {
  for (int k = 1; k <= order; ++k)
    for (std::int64_t flat = 0; flat < b.pow[k]; ++flat) {
      auto s = b.tuple(k, flat);
      std::sort(s.begin(), s.end());
      const Real value = multiplicity_factor(s) * f.c[k - 1][b.key(s)];
      o.out[k - 1][t + v * d.rows() + flat * d.rows() * d.slots()] = static_cast<double>(value);
    }
}

}  // namespace

Outputs oracle_outputs(const Problem& p) {
  const Dims& d = p.d;
  Outputs o;
  for (int k = 1; k <= kDegree; ++k)
    o.out[k - 1].assign(static_cast<std::size_t>(d.rows() * d.slots() * power(d, k)), 0.0);
  if (d.rows() == 0 || d.vars() == 0 || d.slots() == 0) return o;

  const int order = d.N3 <= 1 ? 1 : (d.N3 >= 4 ? 4 : static_cast<int>(d.N3));
  const Basis b = make_basis(d.vars());
  Products products;
  transition_products(b, p, products);

  std::int64_t v0 = 0;
  if (d.N2 == 1) {
    for (int k = 1; k <= kDegree; ++k)
      for (std::int64_t t = 0; t < d.rows(); ++t)
        for (std::int64_t flat = 0; flat < b.pow[k]; ++flat)
          o.out[k - 1][t + flat * d.rows() * d.slots()] = p.in[k - 1][t + flat * d.rows()];
    v0 = 1;
  }
  for (std::int64_t t = 0; t < d.rows(); ++t) {
    Poly f = taylor_polynomial(b, p.in, d.rows(), t);
    for (std::int64_t v = v0; v < d.slots(); ++v) {
      f = compose(b, f, products);
      write_slot(b, d, f, order, t, v, o);
    }
  }
  return o;
}

std::vector<double> slot_block(const Dims& d, const Outputs& o, int order, std::int64_t v) {
  const std::int64_t cols = power(d, order);
  std::vector<double> block(static_cast<std::size_t>(d.rows() * cols));
  for (std::int64_t flat = 0; flat < cols; ++flat)
    for (std::int64_t t = 0; t < d.rows(); ++t)
      block[t + flat * d.rows()] = o.out[order - 1][t + v * d.rows() + flat * d.rows() * d.slots()];
  return block;
}

::testing::AssertionResult NormwiseClose(const std::vector<double>& got,
                                         const std::vector<double>& want, double rel_tol) {
  if (got.size() != want.size())
    return ::testing::AssertionFailure()
           << "lengths differ: " << got.size() << " vs " << want.size();
  double diff = 0.0, scale = 0.0;
  std::size_t worst = 0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const double e = std::fabs(got[i] - want[i]);
    if (std::isnan(e))
      return ::testing::AssertionFailure()
             << "NaN at element " << i << ": " << got[i] << " vs " << want[i];
    if (e > diff) {
      diff = e;
      worst = i;
    }
    scale = std::max(scale, std::fabs(want[i]));
  }
  if (got.empty() || diff <= rel_tol * scale) return ::testing::AssertionSuccess();
  std::ostringstream s;
  s.precision(17);
  s << "max |difference| " << diff << " at element " << worst << " (" << got[worst] << " vs "
    << want[worst] << "), max |want| " << scale << ", relative " << diff / scale << ", tolerance "
    << rel_tol;
  return ::testing::AssertionFailure() << s.str();
}

::testing::AssertionResult SlotsNormwiseClose(const Dims& d, const Outputs& got,
                                              const Outputs& want, int first_order, int last_order,
                                              double rel_tol) {
  for (int k = first_order; k <= last_order; ++k) {
    if (got.out[k - 1].size() != want.out[k - 1].size())
      return ::testing::AssertionFailure() << "order " << k << ": sizes differ";
    for (std::int64_t v = 0; v < d.slots(); ++v) {
      auto r = NormwiseClose(slot_block(d, got, k, v), slot_block(d, want, k, v), rel_tol);
      if (!r)
        return ::testing::AssertionFailure()
               << "order " << k << ", slot " << v + 1 << ": " << r.message();
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace varnholt::testing

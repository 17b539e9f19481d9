// Jets through the C++ interface: products against an independent product of polynomials held as
// maps of exponent vectors, elementary functions against identities that tie them to each other
// and against closed forms in one variable, the chain rule of propagate() against composing jets,
// the conversions, and the errors.
#include "varnholt/jets.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "compute/thread_count.hpp"
#include "engine/jet_tables.hpp"
#include "varnholt/propagate.hpp"

namespace varnholt::testing {
namespace {

// Read from the library so that the tests follow its limit: loops run up to this order, and the
// error test asks for one more.
const int kMaxOrder = jet_max_order();

using Exponents = std::vector<int>;
using Polynomial = std::map<Exponents, long double>;

// The monomials of degree 0..K over n variables in the jets' order: by degree, then sorted
// tuples i1 <= ... <= id lexicographically with i1 slowest.
std::vector<Exponents> monomials(int n, int K) {
  std::vector<Exponents> list{Exponents(static_cast<std::size_t>(n), 0)};
  for (int d = 1; d <= K; ++d) {
    // s is a sorted index tuple advanced like an odometer. For n = 2 and d = 2 it runs (0,0),
    // (0,1), (1,1), giving the exponents (2,0), (1,1), (0,2).
    std::vector<int> s(static_cast<std::size_t>(d), 0);
    for (;;) {
      Exponents e(static_cast<std::size_t>(n), 0);
      for (int i : s) ++e[static_cast<std::size_t>(i)];
      list.push_back(e);
      int m = d - 1;
      while (m >= 0 && s[static_cast<std::size_t>(m)] == n - 1) --m;
      // No index is below n - 1, so the last tuple of this degree has been listed.
      if (m < 0) break;
      ++s[static_cast<std::size_t>(m)];
      // The later indices restart at the raised value, not at 0, which keeps the tuple sorted. A
      // restart at 0 would produce (1,0) after (0,1) and list the same monomial twice.
      for (int i = m + 1; i < d; ++i) s[static_cast<std::size_t>(i)] = s[static_cast<std::size_t>(m)];
    }
  }
  return list;
}

Polynomial polynomial_of_row(const Jet& a, std::int64_t row) {
  const auto list = monomials(static_cast<int>(a.variables), a.order);
  Polynomial p;
  // Coefficients are stored column by column: monomial m of this row sits at m * rows + row. With
  // 3 rows, monomial 2 of row 1 is element 7. Each monomial gets an entry, zero or not, so a later
  // at() finds it.
  for (std::size_t m = 0; m < list.size(); ++m) p[list[m]] = a.c[m * static_cast<std::size_t>(a.rows) + static_cast<std::size_t>(row)];
  return p;
}

// Multiplies each term of a by each term of b and adds up equal exponents, with none of the jets'
// tables or index arithmetic. An error in those cannot appear on both sides of the comparison.
Polynomial truncated_product(const Polynomial& a, const Polynomial& b, int K) {
  Polynomial c;
  for (const auto& [ea, xa] : a)
    for (const auto& [eb, xb] : b) {
      Exponents e = ea;
      int degree = 0;
      // Adds the exponents in place and sums the degree in the same pass: (1,1) and (1,0) give
      // (2,1) of degree 3. At K = 2 that term is dropped, as a jet of order 2 drops it.
      for (std::size_t i = 0; i < e.size(); ++i) degree += (e[i] += eb[i]);
      if (degree <= K) c[e] += xa * xb;
    }
  return c;
}

Jet random_jet(std::int64_t rows, std::int64_t n, int K, std::uint64_t seed, double value = 0.3) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> c(static_cast<std::size_t>(rows * jet_length(n, K)));
  for (double& x : c) x = u(random);
  // The first rows elements are the degree-zero coefficients, the function values. They are set to
  // value + 0.1 * row so that callers can keep arguments inside a function's domain and divisors
  // away from zero. The other coefficients stay random in [-1, 1), the same for the same seed.
  for (std::int64_t r = 0; r < rows; ++r) c[static_cast<std::size_t>(r)] = value + 0.1 * static_cast<double>(r);
  return jet_from_coefficients(c.data(), rows, n, K);
}

// Largest |a - b| over every coefficient, relative to the largest |b|.
double relative_difference(const Jet& a, const Jet& b) {
  // b needs at least as many coefficients as a and one that is not zero, since its largest
  // magnitude is the divisor. Small coefficients are thus judged against the largest one, not
  // against themselves.
  double diff = 0, scale = 0;
  for (std::size_t i = 0; i < a.c.size(); ++i) {
    diff = std::max(diff, std::fabs(a.c[i] - b.c[i]));
    scale = std::max(scale, std::fabs(b.c[i]));
  }
  return diff / scale;
}

TEST(Jets, ProductMatchesAPolynomialProductAtEveryOrder) {
  for (int K : {1, 2, 4, kMaxOrder}) {
    // Above order 6 two variables replace three, because the reference product visits every pair
    // of monomials and their number grows quickly with n and K.
    const std::int64_t n = K > 6 ? 2 : 3, rows = 3;
    const Jet a = random_jet(rows, n, K, 1), b = random_jet(rows, n, K, 2);
    const Jet c = a * b;
    for (std::int64_t r = 0; r < rows; ++r) {
      const Polynomial want = truncated_product(polynomial_of_row(a, r), polynomial_of_row(b, r), K);
      const Polynomial got = polynomial_of_row(c, r);
      // The tolerance is absolute near zero and relative for large coefficients, so a term that
      // nearly cancels does not fail on rounding alone.
      for (const auto& [e, x] : want)
        EXPECT_NEAR(static_cast<double>(got.at(e)), static_cast<double>(x), 1e-13 * (1 + std::fabs(static_cast<double>(x))))
            << "order " << K << " row " << r;
    }
  }
}

TEST(Jets, ElementaryFunctionsAgreeWithTheirIdentities) {
  const int K = std::min(8, kMaxOrder);
  const std::int64_t n = 3;
  // The values of x are 0.4 and 0.5: positive for log and sqrt, inside (-1, 1) for asin and acos,
  // and within the branch where atan(tan x) and asin(sin x) return x. Those of y are 1.5 and 1.6,
  // so it can be divided by.
  const Jet x = random_jet(2, n, K, 3, 0.4);
  const Jet y = random_jet(2, n, K, 4, 1.5);
  // The constant 1 as a jet with the rows, variables and order of x: scaling by zero clears the
  // coefficients, and adding the scalar sets the values.
  const Jet one = jet_add_scalar(jet_scale(x, 0.0), 1.0);
  struct Case {
    const char* name;
    Jet got, want;
  };
  const Case cases[] = {
      {"exp(log x)", jet_apply(JetFunction::exp, jet_apply(JetFunction::log, x)), x},
      {"exp(x+y)", jet_apply(JetFunction::exp, x + y),
       jet_apply(JetFunction::exp, x) * jet_apply(JetFunction::exp, y)},
      {"sin^2+cos^2", jet_power(jet_apply(JetFunction::sin, x), 2) + jet_power(jet_apply(JetFunction::cos, x), 2), one},
      {"cosh^2-sinh^2", jet_power(jet_apply(JetFunction::cosh, x), 2) - jet_power(jet_apply(JetFunction::sinh, x), 2), one},
      {"tan", jet_apply(JetFunction::tan, x), jet_apply(JetFunction::sin, x) / jet_apply(JetFunction::cos, x)},
      {"tanh", jet_apply(JetFunction::tanh, x), jet_apply(JetFunction::sinh, x) / jet_apply(JetFunction::cosh, x)},
      {"atan(tan)", jet_apply(JetFunction::atan, jet_apply(JetFunction::tan, x)), x},
      {"asin(sin)", jet_apply(JetFunction::asin, jet_apply(JetFunction::sin, x)), x},
      {"acos", jet_apply(JetFunction::acos, x), jet_add_scalar(jet_negate(jet_apply(JetFunction::asin, x)), std::acos(0.0))},
      {"sqrt^2", jet_power(jet_apply(JetFunction::sqrt, x), 2), x},
      {"x^2.5", jet_power(x, 2.5), jet_power(x, 2) * jet_apply(JetFunction::sqrt, x)},
      {"x^-3", jet_power(x, -3), one / (x * x * x)},
      {"log1p", jet_apply(JetFunction::log1p, x), jet_apply(JetFunction::log, jet_add_scalar(x, 1.0))},
      {"expm1", jet_apply(JetFunction::expm1, x), jet_add_scalar(jet_apply(JetFunction::exp, x), -1.0)},
      {"x/y*y", x / y * y, x},
  };
  for (const Case& c : cases) EXPECT_LT(relative_difference(c.got, c.want), 1e-12) << c.name;
}

// In one variable the coefficients of phi(a0 + h) are phi^(k)(a0)/k!: closed forms.
TEST(Jets, UnivariateSeriesHaveTheirClosedForms) {
  const int K = kMaxOrder;
  const double a0 = 0.7;
  // With one variable and one row, coefficient k is simply element c[k], which the checks below
  // index directly.
  const Jet x = jet_variables(&a0, 1, K);
  const double root_pi = std::sqrt(std::acos(-1.0));
  // erf: d/dx erf = 2/sqrt(pi) exp(-x^2), whose k-th derivative is (-1)^k H_k(x) exp(-x^2)
  // with the physicists' Hermite polynomials.
  auto hermite = [](double x, int k) {
    // Uses the recurrence H(j+1) = 2x H(j) - 2j H(j-1), starting from H0 = 1 and H1 = 2x. At x =
    // 0.7 and k = 2 the loop runs once: 1.4 * 1.4 - 2 = -0.04, which is 4x^2 - 2. For k = 1 it
    // does not run and h1 is returned.
    double h0 = 1, h1 = 2 * x;
    if (k == 0) return h0;
    for (int j = 1; j < k; ++j) {
      const double h2 = 2 * x * h1 - 2 * j * h0;
      h0 = h1;
      h1 = h2;
    }
    return h1;
  };
  double factorial = 1;
  const Jet e = jet_apply(JetFunction::exp, x), l = jet_apply(JetFunction::log, x);
  const Jet erf = jet_apply(JetFunction::erf, x);
  for (int k = 1; k <= K; ++k) {
    // Updated before use, so factorial is k! in all three checks of this pass.
    factorial *= k;
    EXPECT_NEAR(e.c[static_cast<std::size_t>(k)], std::exp(a0) / factorial, 1e-15);
    EXPECT_NEAR(l.c[static_cast<std::size_t>(k)], (k % 2 ? 1 : -1) / (k * std::pow(a0, k)), 1e-13);
    // The first derivative of erf already is the exponential, so order k takes the Hermite
    // polynomial k - 1 and the sign (-1)^(k-1). Order 1 has H0 = 1 and a plus sign, order 2 has H1
    // = 1.4 and a minus sign.
    const double erf_k = 2 / root_pi * (k % 2 ? 1 : -1) * hermite(a0, k - 1) * std::exp(-a0 * a0) / factorial;
    EXPECT_NEAR(erf.c[static_cast<std::size_t>(k)], erf_k, 1e-13 * (1 + std::fabs(erf_k))) << "erf order " << k;
  }
}

// propagate() composes derivative arrays by the chain rule; jets compose the functions
// themselves: f(g(x)) from the jets of g, at the map's fixed point x0 = g(x0).
TEST(Jets, ComposingJetsMatchesOneStepOfPropagate) {
  const int K = 4;
  const std::int64_t n = 2;
  const double x0[2] = {0, 0};
  const Jet x = jet_variables(x0, n, K);
  const Jet x1 = jet_rows(x, {0}), x2 = jet_rows(x, {1});
  // g(x) = (sin(x1) + 0.5 x1 x2, 0.8 x2 + 0.1 x1^2) keeps 0 fixed; f(x) = exp(x1) * cos(x2).
  auto g = [&](const Jet& a, const Jet& b) {
    const Jet g1 = jet_apply(JetFunction::sin, a) + 0.5 * a * b;
    const Jet g2 = 0.8 * b + 0.1 * jet_power(a, 2);
    return std::vector<Jet>{g1, g2};
  };
  auto f = [&](const Jet& a, const Jet& b) { return jet_apply(JetFunction::exp, a) * jet_apply(JetFunction::cos, b); };
  const std::vector<Jet> gx = g(x1, x2);
  // Stacks the two one-row components into one jet of n rows, the shape in which propagate()
  // expects the map's derivatives: a row for each component.
  const Jet map = jet_stack({&gx[0], &gx[1]});
  const Jet fx = f(x1, x2);
  // The expected result: f evaluated on the jets of g carries the derivatives of f(g(x)) without a
  // chain rule written out in the test.
  const Jet composed = f(gx[0], gx[1]);

  std::vector<std::vector<double>> F, G;
  std::vector<std::vector<std::int64_t>> Fd, Gd;
  for (int k = 1; k <= K; ++k) {
    F.push_back(jet_derivatives(fx, k));
    G.push_back(jet_derivatives(map, k));
    // There is one column per sorted tuple, and f has a single row. For n = 2 and k = 2 the tuples
    // (0,0), (0,1) and (1,1) give 3 columns, not the 4 of a full array.
    Fd.push_back({1, sorted_tuple_count(n, k)});
    Gd.push_back({n, sorted_tuple_count(n, k)});
  }
  // The views are given pointers into F, G, Fd and Gd, so they are made once those are filled, and
  // the four must stay unchanged until propagate() returns.
  std::vector<ArrayView> Fv, Gv;
  for (int k = 0; k < K; ++k) {
    Fv.push_back({F[static_cast<std::size_t>(k)].data(), Fd[static_cast<std::size_t>(k)].data(), 2});
    Gv.push_back({G[static_cast<std::size_t>(k)].data(), Gd[static_cast<std::size_t>(k)].data(), 2});
  }
  PropagateOptions options;
  // Packed matches the columns that jet_derivatives() produces. A full layout would expect n^k
  // columns and the sizes set above would not fit.
  options.layout = Layout::packed;
  options.method = Method::current;
  const PropagateResult result = propagate(Fv, Gv, 1, options);
  for (int k = 1; k <= K; ++k) {
    const std::vector<double> want = jet_derivatives(composed, k);
    const std::vector<double>& got = result.D[k - 1];
    // Checked before the loop, which indexes got by the length of want.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_NEAR(got[i], want[i], 1e-13 * (1 + std::fabs(want[i]))) << "order " << k << " column " << i;
  }
}

TEST(Jets, DerivativeArraysAndTaylorCoefficientsConvertBothWays) {
  const std::int64_t n = 3, rows = 2;
  const int K = 4;
  const Jet a = random_jet(rows, n, K, 5);
  std::vector<std::vector<double>> D;
  std::vector<const double*> views;
  for (int k = 1; k <= K; ++k) D.push_back(jet_derivatives(a, k));
  for (const auto& d : D) views.push_back(d.data());
  // The list of views starts at order 1, so the values, order 0, are handed over separately.
  const std::vector<double> values = jet_values(a);
  const Jet back = jet_from_derivatives(values.data(), views, rows, n);
  EXPECT_LT(relative_difference(back, a), 1e-15);
  // The packed conversions: the tuple (0, 0, 1) of order 3 has alpha! = 2! 1! = 2.
  std::vector<double> C(static_cast<std::size_t>(rows * sorted_tuple_count(n, 3)));
  taylor_from_derivatives(D[2].data(), rows, n, 3, C.data());
  // Column 1 is (0,0,1), right after (0,0,0), and the index picks its first row. Division by 2 is
  // exact in binary, so equality can be demanded. The round trip below also divides by 6, which
  // may round, and gets a tolerance.
  EXPECT_EQ(C[1 * rows], D[2][1 * rows] / 2);
  std::vector<double> D3(C.size());
  derivatives_from_taylor(C.data(), rows, n, 3, D3.data());
  for (std::size_t i = 0; i < D3.size(); ++i) EXPECT_NEAR(D3[i], D[2][i], 1e-15);
}

TEST(Jets, EachRowAloneAndOneRowBroadcastGiveTheSameBits) {
  // b has a single row and has to be combined with each of the five rows of a.
  const Jet a = random_jet(5, 3, kMaxOrder, 6), b = random_jet(1, 3, kMaxOrder, 7);
  const Jet c = jet_apply(JetFunction::exp, a * b);
  for (std::int64_t r = 0; r < 5; ++r) {
    // Here both factors have one row, so nothing is broadcast. The coefficients must still equal
    // those picked from the joint result, with no tolerance.
    const Jet row = jet_apply(JetFunction::exp, jet_rows(a, {r}) * b);
    const Jet picked = jet_rows(c, {r});
    EXPECT_EQ(row.c, picked.c) << "row " << r;
  }
}

// Enough rows and work to share among threads: every row has the bits it has alone in a small
// jet, which runs on one thread.
TEST(Jets, ThreadsChangeNoBit) {
  const std::int64_t rows = 4096, n = 4;
  const int K = 6;
  const Jet a = random_jet(rows, n, K, 9, 0.5), b = random_jet(rows, n, K, 10, 1.2);
  // A jet too small to be shared would pass this test without using a second thread. The assertion
  // makes sure that the size chosen here is really split, and it is skipped where only one thread
  // is available.
  if (compute::most_threads() > 1) {
    const auto tables = engine::jet_tables(n, K);
    ASSERT_GT(engine::jet_threads(rows, static_cast<double>(tables->pair_start.back()) * rows), 1);
  }
  const Jet c = jet_apply(JetFunction::sin, a * b) / b;
  // Takes eight samples of 40 rows, 512 apart, from 8..47 up to 3592..3631, and computes each
  // again from its own rows of a and b.
  for (std::int64_t r0 = 0; r0 < rows; r0 += 512) {
    std::vector<std::int64_t> some;
    for (std::int64_t r = r0 + 8; r < r0 + 48; ++r) some.push_back(r);  // across a block
    const Jet x = jet_rows(a, some), y = jet_rows(b, some);
    EXPECT_EQ(jet_rows(c, some).c, (jet_apply(JetFunction::sin, x * y) / y).c) << "rows from " << r0;
  }
}

TEST(Jets, BadCallsRaiseTheirIdentifiers) {
  const double x0[2] = {1, 2};
  // This jet has two rows, one for each variable, and order 3. The calls below are wrong relative
  // to that shape.
  const Jet a = jet_variables(x0, 2, 3);
  const Jet other_order = jet_variables(x0, 2, 2);
  const Jet three_rows = random_jet(3, 2, 3, 8);
  // Returns the identifier of the library's error, or a text that matches no identifier when the
  // call succeeds. An exception of another type is not caught here and fails the test.
  auto id_of = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const Error& e) {
      return e.id();
    }
    return "no error";
  };
  EXPECT_EQ(id_of([&] { jet_add(a, other_order); }), "varnholt:jets:mismatch");
  // Two rows against three: neither jet has a single row that could be broadcast.
  EXPECT_EQ(id_of([&] { jet_multiply(a, three_rows); }), "varnholt:jets:rows");
  EXPECT_EQ(id_of([&] { jet_variables(x0, 2, 0); }), "varnholt:jets:order");
  EXPECT_EQ(id_of([&] { jet_variables(x0, 2, kMaxOrder + 1); }), "varnholt:jets:order");
  // Rows count from 0, so index 2 is the first one past the end of two rows.
  EXPECT_EQ(id_of([&] { jet_rows(a, {2}); }), "varnholt:jets:index");
  EXPECT_EQ(id_of([&] { jet_derivatives(a, 4); }), "varnholt:jets:order");
  // x0 holds two values while the call claims 100000, so the size has to be refused before the
  // values are read.
  EXPECT_EQ(id_of([&] { jet_variables(x0, 100000, kMaxOrder); }), "varnholt:jets:tooLarge");
}

}  // namespace
}  // namespace varnholt::testing

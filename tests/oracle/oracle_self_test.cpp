// The oracle on its own: one variable against the closed forms of the chain rule, a linear
// transition against the tensor transformation rule, and an exact polynomial case in two
// variables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "tests/support/chain_rule.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/oracle.hpp"

namespace varnholt::testing {
namespace {

TEST(Oracle, OneVariableMatchesClosedForms) {
  Dims d;
  d.N1 = 2;
  d.N2 = 1;
  d.N3 = 4;
  d.N4 = 2;
  d.N5 = 1;
  const Problem p = random_problem(d, 11, true, 0.9);
  const Outputs o = oracle_outputs(p);
  const Series g = {p.in[4][0], p.in[5][0], p.in[6][0], p.in[7][0]};
  for (std::int64_t t = 0; t < d.N4; ++t) {
    Series f = {p.in[0][t], p.in[1][t], p.in[2][t], p.in[3][t]};
    for (std::int64_t v = 0; v < d.slots(); ++v) {
      if (v > 0) f = compose_one_variable(f, g);  // slot 1 holds the inputs
      for (int k = 1; k <= 4; ++k) {
        const double want = static_cast<double>(f[k - 1]);
        EXPECT_NEAR(o.out[k - 1][out_at(d, t, v, {0, 0, 0, 0})], want, 1e-15 * std::fabs(want))
            << "row " << t << " slot " << v + 1 << " order " << k;
      }
    }
  }

  // N3 = 2: orders three and four are zero in the computed slots, the inputs in slot 1.
  d.N3 = 2;
  Problem q = p;
  q.d = d;
  const Outputs capped = oracle_outputs(q);
  for (int k = 1; k <= 4; ++k)
    for (std::int64_t t = 0; t < d.N4; ++t)
      for (std::int64_t v = 0; v < d.slots(); ++v) {
        const double full = o.out[k - 1][out_at(d, t, v, {0, 0, 0, 0})];
        const double got = capped.out[k - 1][out_at(d, t, v, {0, 0, 0, 0})];
        EXPECT_TRUE(same_bits(got, (k <= 2 || v == 0) ? full : 0.0))
            << "row " << t << " slot " << v + 1 << " order " << k;
      }
}

// OUTk(t, i1..ik) = sum over j1..jk of INk(t, j1..jk) * A(j1, i1) * ... * A(jk, ik), for g = A x.
std::vector<double> transform_linear(const Dims& d, const std::vector<double>& D,
                                     const std::vector<double>& A, int k) {
  const std::int64_t n = d.vars(), cols = power(d, k);
  std::vector<long double> r(static_cast<std::size_t>(d.rows() * cols), 0.0L);
  for (std::int64_t fi = 0; fi < cols; ++fi)
    for (std::int64_t fj = 0; fj < cols; ++fj) {
      long double w = 1;
      for (std::int64_t ri = fi, rj = fj, q = 0; q < k; ++q, ri /= n, rj /= n)
        w *= A[rj % n + (ri % n) * n];
      for (std::int64_t t = 0; t < d.rows(); ++t)
        r[t + fi * d.rows()] += w * D[t + fj * d.rows()];
    }
  return std::vector<double>(r.begin(), r.end());
}

TEST(Oracle, LinearTransitionTransformsDerivativesAsTensors) {
  Dims d;
  d.N1 = 2;
  d.N2 = 0;
  d.N3 = 4;
  d.N4 = 2;
  d.N5 = 2;
  Problem p = random_problem(d, 12, true, 0.8);
  for (int k = 5; k < 8; ++k)
    std::fill(p.in[k].begin(), p.in[k].end(), 0.0);  // g = A x
  const Outputs o = oracle_outputs(p);
  for (int k = 1; k <= 4; ++k) {
    const std::vector<double> once = transform_linear(d, p.in[k - 1], p.in[4], k);
    const std::vector<double> twice = transform_linear(d, once, p.in[4], k);
    EXPECT_TRUE(NormwiseClose(slot_block(d, o, k, 0), once, 1e-14)) << "order " << k;
    EXPECT_TRUE(NormwiseClose(slot_block(d, o, k, 1), twice, 1e-14)) << "order " << k;
  }
}

// f(y) = y1 y2, g(x) = (x1 + x2^2, x2 + x1 x2): f(g(x)) = x1 x2 + x1^2 x2 + x2^3 + x1 x2^3, whose
// derivative arrays are small integers, every one exact.
TEST(Oracle, TwoVariableQuadraticCaseIsExact) {
  Dims d;
  d.N1 = 1;
  d.N2 = 0;
  d.N3 = 4;
  d.N4 = 1;
  d.N5 = 2;
  Problem p;
  p.d = d;
  for (int k = 1; k <= 4; ++k) {
    p.in[k - 1].assign(static_cast<std::size_t>(power(d, k)), 0.0);
    p.in[3 + k].assign(static_cast<std::size_t>(d.N5 * power(d, k)), 0.0);
  }
  p.in[1][flat(d, {0, 1})] = p.in[1][flat(d, {1, 0})] = 1.0;
  p.in[4][in_at(2, 0, flat(d, {0}))] = 1.0;     // g1 = x1 + ...
  p.in[4][in_at(2, 1, flat(d, {1}))] = 1.0;     // g2 = x2 + ...
  p.in[5][in_at(2, 0, flat(d, {1, 1}))] = 2.0;  // ... + x2^2
  p.in[5][in_at(2, 1, flat(d, {0, 1}))] = p.in[5][in_at(2, 1, flat(d, {1, 0}))] = 1.0;  // + x1 x2

  Outputs want;
  for (int k = 1; k <= 4; ++k)
    want.out[k - 1].assign(static_cast<std::size_t>(power(d, k)), 0.0);
  want.out[1][flat(d, {0, 1})] = want.out[1][flat(d, {1, 0})] = 1.0;
  for (auto idx : {flat(d, {0, 0, 1}), flat(d, {0, 1, 0}), flat(d, {1, 0, 0})})
    want.out[2][idx] = 2.0;
  want.out[2][flat(d, {1, 1, 1})] = 6.0;
  for (auto idx :
       {flat(d, {0, 1, 1, 1}), flat(d, {1, 0, 1, 1}), flat(d, {1, 1, 0, 1}), flat(d, {1, 1, 1, 0})})
    want.out[3][idx] = 6.0;

  const Outputs o = oracle_outputs(p);
  for (int k = 1; k <= 4; ++k)
    EXPECT_TRUE(BitwiseEqual(o.out[k - 1], want.out[k - 1])) << k;
}

}  // namespace
}  // namespace varnholt::testing

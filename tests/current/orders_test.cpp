// Arithmetic of the four order stages of the current kernel: closed forms for one variable, the
// pairing of trailing indices with transition factors, a set-partition reference for
// non-symmetric inputs, and which transition entries are read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/chain_rule.hpp"
#include "tests/support/tuples.hpp"

namespace varnholt::testing {
namespace {

Outputs run(const Problem& p) { return run_kernel(&current::MOMENTKERNEL, p); }

// One variable: every order is a short formula in the grouping the stages fix; three steps carry
// each slot into the next.
TEST(CurrentOrders, OneVariableClosedFormsBitwise) {
  const Dims d{3, 0, 4, 3, 1};
  const Problem p = random_problem(d, 11, false);
  const Outputs o = run(p);
  const double x = p.in[4][0], s = p.in[5][0], tau = p.in[6][0], u = p.in[7][0];
  for (std::int64_t t = 0; t < d.N4; ++t) {
    double p1 = p.in[0][t], p2 = p.in[1][t], p3 = p.in[2][t], p4 = p.in[3][t];
    for (std::int64_t v = 0; v < d.slots(); ++v) {
      const double o1 = 0.0 + x * p1;
      const double o2 = (0.0 + (x * x) * p2) + (0.0 + s * p1);
      const double o3 = ((0.0 + (x * (x * x)) * p3) + (0.0 + ((s * x) + ((x * s) + (s * x))) * p2)) +
                        (0.0 + tau * p1);
      const double A = 0.0 + ((x * x) * (x * x)) * p4;
      const double B =
          0.0 + ((x * (s * x)) + ((s * (x * x)) + ((x * (x * s)) + (x * (s * x))))) * p3;
      const double C = 0.0 + ((s * s) + (x * tau)) * p2;
      const double D = 0.0 + (s * (x * x)) * p3;
      const double E = 0.0 + ((s * s) + (tau * x)) * p2;
      const double F = 0.0 + (s * (x * x)) * p3;
      const double G = 0.0 + ((tau * x) + ((s * s) + (tau * x))) * p2;
      const double L = 0.0 + u * p1;
      const double o4 = ((((((A + B) + C) + D) + E) + F) + G) + L;
      const std::int64_t at = t + v * d.N4;
      EXPECT_TRUE(same_bits(o.out[0][at], o1)) << "t " << t << " v " << v;
      EXPECT_TRUE(same_bits(o.out[1][at], o2)) << "t " << t << " v " << v;
      EXPECT_TRUE(same_bits(o.out[2][at], o3)) << "t " << t << " v " << v;
      EXPECT_TRUE(same_bits(o.out[3][at], o4)) << "t " << t << " v " << v;
      p1 = o1, p2 = o2, p3 = o3, p4 = o4;
    }
  }
}

// With the identity transition every order reorders its input: the sorted entry s takes the
// input at the reversed tuple, and every other arrangement copies it.
TEST(CurrentOrders, IdentityTransitionReversesTrailingIndices) {
  const Dims d{1, 0, 4, 2, 3};
  Problem p = random_problem(d, 12, false);
  for (int k = 4; k < 8; ++k) std::fill(p.in[k].begin(), p.in[k].end(), 0.0);
  for (std::int64_t a = 0; a < d.N5; ++a) p.in[4][a + a * d.N5] = 1.0;
  const Outputs o = run(p);
  for (int k = 1; k <= 4; ++k)
    for (const Tuple& idx : all_tuples(d.N5, k)) {
      Tuple reversed = sorted_copy(idx);
      std::reverse(reversed.begin(), reversed.end());
      for (std::int64_t t = 0; t < d.N4; ++t)
        EXPECT_TRUE(same_bits(o.out[k - 1][out_pos(d, t, 0, idx)],
                              p.in[k - 1][in_at(d.N4, t, flat_of(d.N5, reversed))]))
            << "order " << k << " flat " << flat_of(d.N5, idx);
    }
}

// The weight that the stages give element r of the order-m array in OUTk at the sorted tuple s,
// as the element-by-element formula of each contraction (first trailing index r[0] with the last
// factor) with its sums grouped as the stages group them. Terms that contract the same array are
// added in the order of the column sum.
double probe_output(const Problem& p, int k, int m, const Tuple& s, const Tuple& r, double e) {
  const std::int64_t n = p.d.N5;
  auto x = [&](std::int64_t a, std::int64_t q) { return p.in[4][q + n * a]; };
  auto S = [&](std::int64_t a, std::int64_t b, std::int64_t q) {
    return p.in[5][q + n * (a + n * b)];
  };
  auto T = [&](std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t q) {
    return p.in[6][q + n * (a + n * (b + n * c))];
  };
  auto U = [&](std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t q) {
    return p.in[7][q + n * (a + n * (b + n * (c + n * d)))];
  };
  if (m == 1) {
    if (k == 1) return x(s[0], r[0]) * e;
    if (k == 2) return S(s[0], s[1], r[0]) * e;
    if (k == 3) return T(s[0], s[1], s[2], r[0]) * e;
    return U(s[0], s[1], s[2], s[3], r[0]) * e;
  }
  if (k == 2) return (x(s[0], r[1]) * x(s[1], r[0])) * e;
  if (k == 3) {
    const std::int64_t i = s[0], j = s[1], kk = s[2];
    if (m == 3) return (x(i, r[2]) * (x(j, r[1]) * x(kk, r[0]))) * e;
    const std::int64_t a = r[0], b = r[1];
    return (S(i, j, b) * x(kk, a) + (x(i, b) * S(j, kk, a) + S(i, kk, b) * x(j, a))) * e;
  }
  const std::int64_t l = s[0], i = s[1], j = s[2], kk = s[3];
  if (m == 4) return ((x(l, r[3]) * x(i, r[2])) * (x(j, r[1]) * x(kk, r[0]))) * e;
  if (m == 3) {
    const std::int64_t a = r[0], b = r[1], c = r[2];
    const double B = (x(l, c) * (S(i, j, b) * x(kk, a)) +
                      (S(l, kk, c) * (x(i, b) * x(j, a)) +
                       (x(l, c) * (x(i, b) * S(j, kk, a)) + x(l, c) * (S(i, kk, b) * x(j, a))))) *
                     e;
    const double D = (S(l, j, c) * (x(i, b) * x(kk, a))) * e;
    const double F = (S(l, i, c) * (x(j, b) * x(kk, a))) * e;
    return (B + D) + F;
  }
  const std::int64_t a = r[0], b = r[1];
  const double C = (S(l, kk, b) * S(i, j, a) + x(l, b) * T(i, j, kk, a)) * e;
  const double E = (S(l, j, b) * S(i, kk, a) + T(l, j, kk, b) * x(i, a)) * e;
  const double G =
      (T(l, i, j, b) * x(kk, a) + (S(l, i, b) * S(j, kk, a) + T(l, i, kk, b) * x(j, a))) * e;
  return (C + E) + G;
}

// A single nonzero element e of INm (the rest of IN1..IN4 zero, IN5..IN8 non-symmetric): every
// OUTk with k >= m at a sorted tuple is exactly the probe formula, bitwise; the other row is +0.
TEST(CurrentOrders, SingleElementProbesBitwise) {
  for (std::int64_t n5 : {2, 3})
    for (int m = 1; m <= 4; ++m)
      for (const Tuple& r : all_tuples(n5, m)) {
        const Dims d{1, 0, 4, 2, n5};
        Problem p = random_problem(d, 13, false);
        for (int a = 0; a < 4; ++a) std::fill(p.in[a].begin(), p.in[a].end(), 0.0);
        const double e = 1.25 + 0.01 * static_cast<double>(flat_of(n5, r));
        p.in[m - 1][in_at(d.N4, 1, flat_of(n5, r))] = e;
        const Outputs o = run(p);
        for (int k = m; k <= 4; ++k)
          for (const Tuple& s : all_tuples(n5, k)) {
            if (!is_sorted_tuple(s)) continue;
            const std::vector<double>& out = o.out[k - 1];
            EXPECT_TRUE(same_bits(out[out_pos(d, 1, 0, s)], probe_output(p, k, m, s, r, e)))
                << "N5 " << n5 << " probe IN" << m << " at " << flat_of(n5, r) << ", OUT" << k
                << " at " << flat_of(n5, s);
            EXPECT_TRUE(same_bits(out[out_pos(d, 0, 0, s)], 0.0));
          }
      }
}

// The set-partition model of one step, with the state's indices met by the groups in reverse
// (the last group takes the first index). Values agree up to rounding, so every index pairing of
// every term is checked, with arbitrary non-symmetric inputs.
TEST(CurrentOrders, FirstStepMatchesSetPartitionModelForNonSymmetricInputs) {
  const Dims d{1, 0, 4, 2, 3};
  const Problem p = random_problem(d, 14, false);
  const Outputs o = run(p);
  for (int k = 1; k <= 4; ++k)
    for (const Tuple& s : all_tuples(d.N5, k))
      for (std::int64_t t = 0; t < d.N4; ++t) {
        const ChainRuleSum expected =
            chain_rule_entry(p, t, sorted_copy(s), StatePairing::kReversed);
        EXPECT_NEAR(o.out[k - 1][out_pos(d, t, 0, s)], expected.value, 1e-13 * expected.magnitude)
            << "order " << k << " flat " << flat_of(d.N5, s) << " row " << t;
      }
}

// Entries of IN6..IN8 whose trailing indices decrease are never read; a sorted entry changes
// every arrangement of its tuple in its own order (and no lower order).
TEST(CurrentOrders, OnlySortedTransitionColumnsAreRead) {
  const Dims d{2, 0, 4, 2, 3};
  const Problem base = random_problem(d, 15, false);
  const Outputs ref = run(base);

  Problem unsorted = base;
  for (int k = 2; k <= 4; ++k)
    for (const Tuple& idx : all_tuples(d.N5, k + 1))
      if (!is_sorted_tuple(Tuple(idx.begin() + 1, idx.end())))
        unsorted.in[3 + k][flat_of(d.N5, idx)] += 0.5;
  const Outputs o = run(unsorted);
  for (int k = 0; k < 4; ++k) EXPECT_TRUE(BitwiseEqual(o.out[k], ref.out[k])) << "OUT" << k + 1;

  struct Case {
    int order;
    Tuple column;  // component, then the sorted trailing indices
  };
  const Case cases[] = {{2, {0, 0, 1}}, {3, {1, 0, 0, 2}}, {4, {2, 0, 1, 1, 2}}};
  for (const Case& c : cases) {
    Problem changed = base;
    changed.in[3 + c.order][flat_of(d.N5, c.column)] += 0.5;
    const Outputs oc = run(changed);
    for (int k = 1; k < c.order; ++k) EXPECT_TRUE(BitwiseEqual(oc.out[k - 1], ref.out[k - 1]));
    const Tuple tuple(c.column.begin() + 1, c.column.end());
    for (const Tuple& idx : all_tuples(d.N5, c.order)) {
      if (sorted_copy(idx) != tuple) continue;
      for (std::int64_t t = 0; t < d.N4; ++t) {
        const std::int64_t at = out_pos(d, t, 0, idx);
        EXPECT_FALSE(same_bits(oc.out[c.order - 1][at], ref.out[c.order - 1][at]))
            << "order " << c.order << " flat " << flat_of(d.N5, idx) << " row " << t;
      }
    }
  }
}

}  // namespace
}  // namespace varnholt::testing

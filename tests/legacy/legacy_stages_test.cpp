// The legacy kernel's stages: closed forms at one variable, where the state's and the transition's
// indices go, which orderings are symmetric, the chain rule term by term, and the rounding order of
// the nested sums.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/chain_rule.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/tuples.hpp"
#include "varnholt/moment_kernel.hpp"

namespace varnholt::testing {
namespace {

Outputs run(const Problem& p) {
  return run_kernel(&legacy::MOMENTKERNEL, p);
}

double out_of(const Outputs& o, const Dims& d, std::int64_t t, std::int64_t v, const Tuple& idx) {
  return o.out[idx.size() - 1][out_pos(d, t, v, idx)];
}

// Many seeds, so that terms equal as real numbers but rounded differently also show their order.
TEST(LegacyStages, OneVariableClosedFormsAddTheTermsInTableOrder) {
  const Dims d{1, 0, 4, 1, 1};
  for (std::uint64_t seed = 1; seed <= 64; ++seed) {
    const Problem p = random_problem(d, seed, false);
    const double f1 = p.in[0][0], f2 = p.in[1][0], f3 = p.in[2][0], f4 = p.in[3][0];
    const double g1 = p.in[4][0], g2 = p.in[5][0], g3 = p.in[6][0], g4 = p.in[7][0];
    const Outputs o = run(p);

    const double order1 = g1 * f1;
    const double order2 = (g1 * f2) * g1 + f1 * g2;
    const double order3 =
        (((((g1 * f3) * g1) * g1 + (g2 * f2) * g1) + (g1 * f2) * g2) + (g1 * f2) * g2) + f1 * g3;
    const double terms4[15] = {
        (((g1 * f4) * g1) * g1) * g1,  // {j}{k}{l}{m}
        ((g1 * f3) * g1) * g2,         // {j}{k}{l,m}
        ((g2 * f3) * g1) * g1,         // {j}{k,m}{l}
        ((g1 * f3) * g2) * g1,         // {j,m}{k}{l}
        ((g2 * f3) * g1) * g1,         // {j}{k,l}{m}
        (g3 * f2) * g1,                // {j}{k,l,m}
        (g2 * f2) * g2,                // {j,m}{k,l}
        ((g1 * f3) * g2) * g1,         // {j,l}{k}{m}
        (g2 * f2) * g2,                // {j,l}{k,m}
        (g1 * f2) * g3,                // {j,l,m}{k}
        ((g1 * f3) * g2) * g1,         // {j,k}{l}{m}
        (g2 * f2) * g2,                // {j,k}{l,m}
        (g1 * f2) * g3,                // {j,k,m}{l}
        (g1 * f2) * g3,                // {j,k,l}{m}
        f1 * g4,                       // {j,k,l,m}
    };
    double order4 = terms4[0];
    for (int i = 1; i < 15; ++i)
      order4 = order4 + terms4[i];

    const double expected[4] = {order1, order2, order3, order4};
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(same_bits(o.out[k][0], expected[k]))
          << "seed " << seed << " order " << k + 1 << ": " << o.out[k][0] << " vs " << expected[k];
  }
}

// A state whose only non-zero order-two entry is ROWSTATE2(2, 1) isolates its coefficient in
// OUT3(1, 1, 2): IN6(1,1,2)*IN5(2,1) + IN5(1,1)*IN6(2,1,2) + IN5(1,2)*IN6(2,1,1) (T2, T3, T4). Each
// product is formed exactly, so the sum is bitwise.
TEST(LegacyStages, OrderThreePlacesTheFirstStateIndexWithTheGroupOfTheFirstPosition) {
  const Dims d{1, 0, 3, 1, 2};
  Problem p = random_problem(d, 12, false);
  for (int k = 0; k < 4; ++k)
    std::fill(p.in[k].begin(), p.in[k].end(), 0.0);
  p.in[1][flat_of(2, {1, 0})] = 1.0;  // ROWSTATE2(2, 1)
  const std::vector<double>&g5 = p.in[4], &g6 = p.in[5];
  auto IN5 = [&](int a, int j) { return g5[(a - 1) + 2 * (j - 1)]; };
  auto IN6 = [&](int a, int j, int k) { return g6[(a - 1) + 2 * flat_of(2, {j - 1, k - 1})]; };
  const double expected =
      (IN6(1, 1, 2) * IN5(2, 1) + IN5(1, 1) * IN6(2, 1, 2)) + IN5(1, 2) * IN6(2, 1, 1);

  const Outputs o = run(p);
  for (const Tuple& idx : {Tuple{0, 0, 1}, Tuple{0, 1, 0}, Tuple{1, 0, 0}})
    EXPECT_TRUE(same_bits(out_of(o, d, 0, 0, idx), expected))
        << idx[0] << idx[1] << idx[2] << ": " << out_of(o, d, 0, 0, idx) << " vs " << expected;
}

// Orders two and three read the transition only at sorted trailing indices: poisoning every other
// ordering of IN6 and IN7 changes no bit of them (over two steps, so through the carry too).
TEST(LegacyStages, OrdersTwoAndThreeReadOnlySortedTransitionIndices) {
  const Dims d{2, 0, 3, 2, 3};
  const Problem p = random_problem(d, 13, false);
  Problem poisoned = p;
  for (int k = 2; k <= 3; ++k)
    for (const Tuple& idx : all_tuples(3, k))
      if (!std::is_sorted(idx.begin(), idx.end()))
        for (std::int64_t a = 0; a < 3; ++a)
          poisoned.in[3 + k][a + 3 * flat_of(3, idx)] = std::nan("");

  const Outputs clean = run(p), dirty = run(poisoned);
  for (int k = 0; k < 3; ++k)
    EXPECT_TRUE(BitwiseEqual(clean.out[k], dirty.out[k])) << "OUT" << k + 1;
}

// Order four reads the transition at the positions of each ordered tuple: an entry of IN6, IN7 or
// IN8 with unsorted trailing indices reaches OUT4(2,1,1,1) and not OUT4(1,1,1,2), its sorted
// counterpart the other way round.
TEST(LegacyStages, OrderFourReadsTheTransitionInTheOrderOfThePositions) {
  const Dims d{1, 0, 4, 1, 2};
  const Problem p = random_problem(d, 14, false);
  const Outputs base = run(p);
  const Tuple first_two{1, 0, 0, 0}, last_two{0, 0, 0, 1};

  struct Probe {
    int array;  // 5..8
    Tuple idx;  // trailing indices of the poked column
    bool reaches_first_two;
  };
  const Probe probes[] = {
      {6, {1, 0}, true},     {6, {0, 1}, false},      {7, {1, 0, 0}, true},
      {7, {0, 0, 1}, false}, {8, {1, 0, 0, 0}, true}, {8, {0, 0, 0, 1}, false},
  };
  for (const Probe& probe : probes) {
    Problem poked = p;
    for (std::int64_t a = 0; a < 2; ++a)
      poked.in[probe.array - 1][a + 2 * flat_of(2, probe.idx)] += 0.5;
    const Outputs o = run(poked);
    const bool first_changed =
        !same_bits(out_of(o, d, 0, 0, first_two), out_of(base, d, 0, 0, first_two));
    const bool last_changed =
        !same_bits(out_of(o, d, 0, 0, last_two), out_of(base, d, 0, 0, last_two));
    EXPECT_EQ(first_changed, probe.reaches_first_two) << "IN" << probe.array;
    EXPECT_EQ(last_changed, !probe.reaches_first_two) << "IN" << probe.array;
  }
}

// Orders two and three are copied to every ordering, whatever the inputs; order four is computed
// per ordering: on symmetric inputs the orderings agree closely, on a non-symmetric IN6 they do
// not.
TEST(LegacyStages, OnlyOrdersTwoAndThreeAreExactlySymmetric) {
  const Dims d{2, 0, 4, 2, 3};
  for (bool symmetric : {false, true}) {
    const Problem p = random_problem(d, 15, symmetric);
    const Outputs o = run(p);
    for (std::int64_t t = 0; t < d.rows(); ++t)
      for (std::int64_t v = 0; v < d.slots(); ++v)
        for (int k = 2; k <= 4; ++k)
          for (const Tuple& idx : all_tuples(3, k)) {
            Tuple sorted = idx;
            std::sort(sorted.begin(), sorted.end());
            const double x = out_of(o, d, t, v, idx), s = out_of(o, d, t, v, sorted);
            if (k < 4) {
              EXPECT_TRUE(same_bits(x, s)) << "order " << k << " flat " << flat_of(3, idx);
            } else if (symmetric) {
              EXPECT_NEAR(x, s, 1e-13 * std::max(1.0, std::fabs(s))) << "flat " << flat_of(3, idx);
            }
          }
  }
  const Dims d2{1, 0, 4, 1, 2};
  const Problem p = random_problem(d2, 16, false);
  const Outputs o = run(p);
  EXPECT_NE(out_of(o, d2, 0, 0, {1, 0, 0, 0}), out_of(o, d2, 0, 0, {0, 0, 0, 1}));
}

// The set-partition model of one step, the state's indices met by the groups in their order.
// Real-number sums, compared loosely.
TEST(LegacyStages, EveryOrderFollowsTheChainRuleTermByTerm) {
  const Dims d{1, 0, 4, 2, 3};
  for (bool symmetric : {false, true}) {
    const Problem p = random_problem(d, 17, symmetric);
    const Outputs o = run(p);
    for (std::int64_t t = 0; t < d.rows(); ++t)
      for (int k = 1; k <= 4; ++k)
        for (const Tuple& idx : all_tuples(3, k)) {
          // Orders two and three hold the value of the sorted tuple at every ordering.
          Tuple computed = idx;
          if (k < 4) std::sort(computed.begin(), computed.end());
          const double expected =
              chain_rule_entry(p, t, computed, StatePairing::kGroupOrder).value;
          EXPECT_NEAR(out_of(o, d, t, 0, idx), expected, 1e-12 * std::max(1.0, std::fabs(expected)))
              << "symmetric " << symmetric << " row " << t << " order " << k << " flat "
              << flat_of(3, idx);
        }
  }
}

// With IN5 all ones and IN6..IN8 zero, every product is exact and each order's value is its state
// summed in the nesting order of the first term alone: b innermost, then a, then c (order three);
// for order four one flat sum over (c, d), d inner. State entries of wildly different magnitudes
// make any other order round differently.
TEST(LegacyStages, NestedSumsRoundInTheirFixedOrder) {
  const std::int64_t n = 3;
  const Dims d{1, 0, 4, 1, n};
  Problem p = random_problem(d, 18, false);
  for (int k = 1; k <= 4; ++k)
    for (std::size_t i = 0; i < p.in[k - 1].size(); ++i)
      p.in[k - 1][i] = std::ldexp(p.in[k - 1][i], static_cast<int>((i * 13) % 23) - 11);
  std::fill(p.in[4].begin(), p.in[4].end(), 1.0);
  for (int k = 6; k <= 8; ++k)
    std::fill(p.in[k - 1].begin(), p.in[k - 1].end(), 0.0);
  const std::vector<double>&S2 = p.in[1], &S3 = p.in[2], &S4 = p.in[3];

  auto order2 = [&](const double* s, bool a_inner) {
    double outer = 0.0;
    for (std::int64_t x = 0; x < n; ++x) {
      double inner = 0.0;
      for (std::int64_t y = 0; y < n; ++y)
        inner += a_inner ? s[y + x * n] : s[x + y * n];
      outer += inner;
    }
    return outer;
  };
  auto order3 = [&](bool a_inner) {
    double sum = 0.0;
    for (std::int64_t c = 0; c < n; ++c)
      sum += order2(S3.data() + c * n * n, a_inner);
    return sum;
  };
  auto order4 = [&](bool c_inner) {
    double sum = 0.0;
    for (std::int64_t x = 0; x < n; ++x)
      for (std::int64_t y = 0; y < n; ++y)
        sum += order2(S4.data() + (c_inner ? y + x * n : x + y * n) * n * n, false);
    return sum;
  };
  const double expected[3] = {order2(S2.data(), false), order3(false), order4(false)};
  // The probe is only worth something if the wrong orders round differently.
  ASSERT_FALSE(same_bits(expected[0], order2(S2.data(), true)));
  ASSERT_FALSE(same_bits(expected[1], order3(true)));
  ASSERT_FALSE(same_bits(expected[2], order4(true)));

  const Outputs o = run(p);
  for (int k = 2; k <= 4; ++k)
    for (const Tuple& idx : all_tuples(n, k))
      EXPECT_TRUE(same_bits(out_of(o, d, 0, 0, idx), expected[k - 2]))
          << "order " << k << " flat " << flat_of(n, idx);
}

}  // namespace
}  // namespace varnholt::testing

// Step frame of the current kernel as seen through whole calls: which slots each output gets, the
// carry of complete slots into the next step, and the independence of rows.
#include <gtest/gtest.h>

#include "tests/current/current_support.hpp"

namespace varnholt::testing {
namespace {

Problem with_dims(Problem p, const Dims& d) {
  p.d = d;
  return p;
}

// Outputs start as sentinels. A slot is either the initial copy (N2 = 1, slot 1), step n of a
// plain four-step reference run (order k <= N3), or untouched.
TEST(CurrentSteps, SlotsWrittenByN1N2N3) {
  const Dims ref_dims{4, 0, 4, 3, 2};
  const Problem base = random_problem(ref_dims, 31, false, 0.5);
  const Outputs ref = run_kernel(&current::MOMENTKERNEL, base);
  struct Case {
    std::int64_t N1, N2, N3;
  };
  const Case cases[] = {{0, 1, 4}, {3, 1, 1}, {2, 0, 4}, {1, 2, 4},  {2, 1, 3},  {2, 0, 2},
                        {1, 0, 0}, {1, 0, -3}, {1, 0, 7}, {0, 0, 4}, {-1, 1, 4}, {2, -1, 4},
                        {1, 3, 2}};
  for (const Case& c : cases) {
    const Dims d{c.N1, c.N2, c.N3, ref_dims.N4, ref_dims.N5};
    const Outputs o = run_prefilled(with_dims(base, d));
    const std::int64_t v0 = c.N2 == 1 ? 1 : 0;
    const int order = c.N3 < 1 ? 1 : (c.N3 > 4 ? 4 : static_cast<int>(c.N3));
    for (int k = 1; k <= 4; ++k)
      for (std::int64_t v = 0; v < d.slots(); ++v)
        for (std::int64_t f = 0; f < power(d, k); ++f)
          for (std::int64_t t = 0; t < d.N4; ++t) {
            const std::int64_t at = t + v * d.N4 + f * d.N4 * d.slots();
            double expected = kSentinel;
            if (v < v0)
              expected = base.in[k - 1][in_at(d.N4, t, f)];
            else if (k <= order)
              expected = ref.out[k - 1][t + (v - v0) * d.N4 + f * d.N4 * ref_dims.slots()];
            EXPECT_TRUE(same_bits(o.out[k - 1][at], expected))
                << "N1 " << c.N1 << " N2 " << c.N2 << " N3 " << c.N3 << " OUT" << k << " slot "
                << v << " flat " << f << " row " << t;
          }
  }
}

// No rows or no variables: every output is empty and nothing is written past it.
TEST(CurrentSteps, EmptyExtentsWriteNothing) {
  for (const Dims& d : {Dims{2, 1, 4, 0, 3}, Dims{2, 0, 4, 3, 0}, Dims{3, 0, 4, -2, -1}}) {
    const Outputs o = run_prefilled(random_problem(d, 32, false));
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(o.out[k].empty());
  }
}

// The last slot of a three-slot call equals a one-step call started from the slot before it:
// the state carried into each step is the complete slot, all arrangements included. The initial
// arrays are not symmetric, so a carry of sorted positions only would show.
TEST(CurrentSteps, EachStepStartsFromTheCompletePreviousSlot) {
  for (std::int64_t N2 : {0, 1, 2}) {
    const Dims d{3 - N2, N2, 4, 2, 4};
    const Problem p = random_problem(d, 33, false, 0.5);
    const Outputs o = run_kernel(&current::MOMENTKERNEL, p);
    Problem next = with_dims(p, Dims{1, 0, 4, d.N4, d.N5});
    for (int k = 1; k <= 4; ++k)
      for (std::int64_t f = 0; f < power(d, k); ++f)
        for (std::int64_t t = 0; t < d.N4; ++t)
          next.in[k - 1][in_at(d.N4, t, f)] = o.out[k - 1][t + 1 * d.N4 + f * d.N4 * d.slots()];
    const Outputs one = run_kernel(&current::MOMENTKERNEL, next);
    for (int k = 1; k <= 4; ++k)
      for (std::int64_t f = 0; f < power(d, k); ++f)
        for (std::int64_t t = 0; t < d.N4; ++t)
          EXPECT_TRUE(same_bits(o.out[k - 1][t + 2 * d.N4 + f * d.N4 * d.slots()],
                                one.out[k - 1][t + f * d.N4]))
              << "N2 " << N2 << " OUT" << k << " flat " << f << " row " << t;
  }
}

// Changing row 1 of IN1..IN4 changes only row 1 of every output.
TEST(CurrentSteps, RowsAreIndependent) {
  const Dims d{3, 0, 4, 3, 3};
  const Problem p = random_problem(d, 34, false, 0.5);
  Problem q = p;
  for (int k = 1; k <= 4; ++k)
    for (std::int64_t f = 0; f < power(d, k); ++f) q.in[k - 1][in_at(d.N4, 1, f)] += 0.25;
  const Outputs a = run_kernel(&current::MOMENTKERNEL, p);
  const Outputs b = run_kernel(&current::MOMENTKERNEL, q);
  for (int k = 1; k <= 4; ++k) {
    bool row1_changed = false;
    for (std::size_t at = 0; at < a.out[k - 1].size(); ++at) {
      const bool same = same_bits(a.out[k - 1][at], b.out[k - 1][at]);
      if (static_cast<std::int64_t>(at) % d.N4 == 1)
        row1_changed = row1_changed || !same;
      else
        EXPECT_TRUE(same) << "OUT" << k << " element " << at;
    }
    EXPECT_TRUE(row1_changed) << "OUT" << k;
  }
}

}  // namespace
}  // namespace varnholt::testing

// Both exact kernels against the oracle on symmetric inputs, and against each other.
//
// Tolerance: an entry of order four after one step is a sum of at most about 1600 products of
// five factors (N5 = 5), formed in double; its rounding error is a modest multiple of 1.1e-16
// times the sum of the magnitudes of its terms. With the transition scaled to be contractive
// that sum stays within a small factor of the largest entry of the slot, and the error carried
// from earlier steps is damped, not amplified. Observed normwise errors (orders one and two of
// the current kernel, and the oracle's own arithmetic redone in double for all four orders, up
// to ten slots) stay below 4e-15; 1e-12 leaves a margin of over two hundred and still catches
// any wrong index, coefficient, term or slot, which shows up at the size of the entries.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/fixtures.hpp"
#include "tests/support/oracle.hpp"

namespace varnholt::testing {
namespace {

constexpr double kTolerance = 1e-12;
constexpr double kTransitionScale = 0.5;

Dims dims(std::int64_t N1, std::int64_t N2, std::int64_t N3, std::int64_t N4, std::int64_t N5) {
  Dims d;
  d.N1 = N1;
  d.N2 = N2;
  d.N3 = N3;
  d.N4 = N4;
  d.N5 = N5;
  return d;
}

std::string describe(const Dims& d) {
  std::ostringstream s;
  s << "N1=" << d.N1 << " N2=" << d.N2 << " N3=" << d.N3 << " N4=" << d.N4 << " N5=" << d.N5;
  return s.str();
}

// One to four slots, N2 in {0, 1, 2}, N3 in 1..4, N4 in {1, 3}, N5 in 1..5.
const Dims kCases[] = {
    dims(1, 0, 4, 1, 1), dims(3, 1, 4, 3, 1), dims(2, 2, 3, 1, 1), dims(0, 1, 4, 3, 2),
    dims(2, 0, 4, 1, 2), dims(1, 1, 4, 3, 2), dims(1, 2, 2, 3, 2), dims(3, 0, 4, 3, 3),
    dims(2, 1, 3, 1, 3), dims(2, 2, 4, 1, 3), dims(1, 0, 1, 3, 3), dims(4, 0, 4, 1, 4),
    dims(3, 1, 1, 3, 4), dims(1, 2, 4, 3, 4), dims(2, 0, 2, 1, 4), dims(1, 1, 4, 1, 5),
    dims(3, 0, 3, 3, 5), dims(2, 2, 4, 3, 5), dims(4, 0, 2, 1, 5), dims(2, 1, 4, 3, 5),
};

// Orders first..last of every slot, orders above N3 included (zero but for slot 1 when N2 == 1).
void ExpectMatchesOracle(MomentKernelFn* kernel, int first_order, int last_order) {
  std::uint64_t seed = 100;
  for (const Dims& d : kCases) {
    SCOPED_TRACE(describe(d));
    const Problem p = random_problem(d, ++seed, true, kTransitionScale);
    EXPECT_TRUE(SlotsNormwiseClose(d, run_kernel(kernel, p), oracle_outputs(p), first_order,
                                   last_order, kTolerance));
  }
}

TEST(CurrentVsOracle, OrdersOneAndTwo) {
  ExpectMatchesOracle(&current::MOMENTKERNEL, 1, 2);
}
TEST(CurrentVsOracle, OrdersThreeAndFour) {
  ExpectMatchesOracle(&current::MOMENTKERNEL, 3, 4);
}
TEST(LegacyVsOracle, OrdersOneAndTwo) {
  ExpectMatchesOracle(&legacy::MOMENTKERNEL, 1, 2);
}
TEST(LegacyVsOracle, OrdersThreeAndFour) {
  ExpectMatchesOracle(&legacy::MOMENTKERNEL, 3, 4);
}

// Longer runs: the kernels round differently, so they agree to the oracle's tolerance, not bitwise.
TEST(CurrentVsLegacy, AgreeOnSymmetricInputsOverSixSlots) {
  const Dims cases[] = {dims(6, 0, 4, 3, 1), dims(5, 1, 4, 3, 2), dims(4, 2, 4, 1, 3),
                        dims(6, 0, 3, 3, 4), dims(5, 1, 4, 1, 5), dims(6, 0, 2, 3, 5)};
  std::uint64_t seed = 200;
  for (const Dims& d : cases) {
    SCOPED_TRACE(describe(d));
    const Problem p = random_problem(d, ++seed, true, kTransitionScale);
    const Outputs current_out = run_kernel(&current::MOMENTKERNEL, p);
    const Outputs legacy_out = run_kernel(&legacy::MOMENTKERNEL, p);
    EXPECT_TRUE(SlotsNormwiseClose(d, legacy_out, current_out, 1, 4, kTolerance));
  }
}

}  // namespace
}  // namespace varnholt::testing

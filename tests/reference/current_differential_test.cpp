// The fast current kernel against the plain form, bit for bit, on every instruction-set path the
// machine offers: every output element must come out of the same roundings in the same order.
// The cases sweep the extents through the tile shapes (lanes across rows from five rows on,
// across columns below), through summation chunks that split index runs, through padded row
// tiles and padded column panels, and through several tuple blocks and row blocks. Each case runs
// on every route (kernel_current/route.hpp) whatever the size rule would choose: the blocked
// stages, the one-row stages where N4 = 1, and the plain loops of small problems.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/reference/reference_kernel.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/kernel_paths.hpp"

namespace varnholt::testing {
namespace {

std::string describe(const Dims& d, bool symmetric) {
  std::ostringstream s;
  s << "N1 " << d.N1 << " N2 " << d.N2 << " N3 " << d.N3 << " N4 " << d.N4 << " N5 " << d.N5
    << (symmetric ? " symmetric" : " non-symmetric");
  return s.str();
}

// scratch_doubles: the scratch budget of the blocked stages, 0 for the default.
void expect_same_as_reference(const Dims& d, std::uint64_t seed, bool symmetric,
                              std::int64_t scratch_doubles = 0) {
  const Problem p = random_problem(d, seed, symmetric, 0.5);
  const Outputs want = run_kernel(&reference::current::MOMENTKERNEL, p);
  for (const KernelPath& path : current_paths(scratch_doubles)) {
    const Outputs got = run_kernel(path.call, p);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(BitwiseEqual(got.out[k], want.out[k]))
          << "OUT" << k + 1 << " " << describe(d, symmetric) << ", " << path.name;
  }
}

// N5 0..7 against row counts that select each tile shape; every N2/N3 variant, with slot counts
// and symmetry cycling (over two passes) so that each appears with every extent.
TEST(FastCurrentKernel, MatchesPlainFormBitwise) {
  const std::int64_t row_counts[] = {0, 1, 2, 3, 5, 17};
  std::uint64_t seed = 1;
  for (int pass = 0; pass < 2; ++pass)
    for (std::int64_t n5 = 0; n5 <= 7; ++n5)
      for (std::int64_t n4 : row_counts)
        for (std::int64_t n2 = 0; n2 <= 2; ++n2)
          for (std::int64_t n3 = 1; n3 <= 4; ++n3) {
            ++seed;
            const std::int64_t slots = 1 + static_cast<std::int64_t>(seed % 4);
            const Dims d{slots - n2, n2, n3, n4, n5};
            expect_same_as_reference(d, seed, seed % 2 == 0);
          }
}

// Blocks: more rows than one row block holds on every path, and a scratch budget so small that
// every stage runs through several tuple blocks (the last one partly padded).
TEST(FastCurrentKernel, MatchesPlainFormAcrossRowAndTupleBlocks) {
  const Dims cases[] = {
      {2, 0, 4, 430, 3}, {1, 1, 4, 1, 6}, {2, 0, 4, 9, 5}, {2, 2, 4, 3, 4}, {2, 0, 4, 1, 9}};
  for (const Dims& d : cases) {
    expect_same_as_reference(d, 77, false);
    expect_same_as_reference(d, 78, true, 40000);
  }
}

// One row at N5 = 14: the one-row order four's tables outgrow L1 and its PREV3 sum runs all
// lanes together instead of one quad of tuples after another.
TEST(FastCurrentKernel, MatchesPlainFormWithOneRowAndLargeTables) {
  expect_same_as_reference(Dims{1, 0, 4, 1, 14}, 91, false);
}

}  // namespace
}  // namespace varnholt::testing

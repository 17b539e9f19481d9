// The fast legacy kernel against its plain form, bit for bit, on every path this machine runs
// (four rows in AVX2 registers, four rows in plain doubles, one row at a time). Would catch any
// partial sum formed in another order or grouping, a lane that mixes rows, a wrong stride in a
// table, a partial row group that writes beyond its rows, and a carry that drops an order.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/reference/legacy_row_state.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/kernel_paths.hpp"
#include "varnholt/moment_kernel.hpp"

namespace varnholt::testing {
namespace {

void ExpectFastMatchesReference(const Dims& d, std::uint64_t seed, bool symmetric) {
  const Problem p = random_problem(d, seed, symmetric, 0.5);
  const Outputs want = run_kernel(&reference::legacy::MOMENTKERNEL, p);
  for (const KernelPath& path : legacy_paths()) {
    const Outputs got = run_kernel(path.call, p);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(BitwiseEqual(got.out[k], want.out[k]))
          << path.name << ", OUT" << k + 1 << ", N1 " << d.N1 << " N2 " << d.N2 << " N3 " << d.N3
          << " N4 " << d.N4 << " N5 " << d.N5 << (symmetric ? ", symmetric" : "");
  }
}

// Every combination of N2 in {0, 1, 2}, one to four slots, N3 in {1..4}, N4 in {0, 1, 3, 5, 17}
// and symmetric or not, for each N5 in 0..7. The plain form costs about N5^8 per row and step, so
// from N5 = 4 on only every stride-th combination runs; the strides are prime to every radix, so
// each value of each dimension still occurs.
TEST(LegacyFastVsReference, BitwiseOnEveryPathOverTheDimensionGrid) {
  const std::int64_t rows[] = {0, 1, 3, 5, 17};
  const int strides[8] = {1, 1, 1, 1, 7, 11, 29, 53};
  std::uint64_t seed = 1;
  for (std::int64_t n5 = 0; n5 <= 7; ++n5) {
    int index = 0;
    for (std::int64_t n2 = 0; n2 <= 2; ++n2)
      for (std::int64_t slots = 1; slots <= 4; ++slots)
        for (std::int64_t n3 = 1; n3 <= 4; ++n3)
          for (std::int64_t n4 : rows)
            for (bool symmetric : {false, true}) {
              if (index++ % strides[n5] != 0) continue;
              const Dims d{slots - n2, n2, n3, n4, n5};
              ExpectFastMatchesReference(d, seed++, symmetric);
            }
  }
}

// Order four at the largest sizes the grid thins out: a full group and a partial one.
TEST(LegacyFastVsReference, BitwiseAtOrderFourWithPartialRowGroups) {
  const Dims cases[] = {{2, 0, 4, 5, 7}, {1, 1, 4, 6, 7}, {2, 2, 4, 7, 6}, {1, 0, 4, 17, 6}};
  std::uint64_t seed = 1000;
  for (const Dims& d : cases)
    for (bool symmetric : {false, true})
      ExpectFastMatchesReference(d, seed++, symmetric);
}

}  // namespace
}  // namespace varnholt::testing

// The symmetric fill of the current kernel (fill_arrangements), run directly on a sentinel-filled
// output, and the symmetry of every computed slot of the whole kernel.
#include <gtest/gtest.h>

#include "kernel_current/extents.hpp"
#include "kernel_current/stages.hpp"
#include "tests/support/tuples.hpp"

namespace varnholt::testing {
namespace {

// Every sorted tuple of a slot holds its own value, every other position a sentinel: after the
// fill each arrangement holds exactly the value of its sorted tuple, in every row, and the other
// slot is untouched. One row and several rows take different loops.
TEST(CurrentFill, EveryArrangementReceivesItsSortedColumnAndNothingElseChanges) {
  for (int k = 2; k <= 4; ++k)
    for (std::int64_t n4 : {1, 3})
      for (std::int64_t n5 = 1; n5 <= 5; ++n5) {
        const Dims d{2, 0, 4, n4, n5};
        const current::Extents e = current::make_extents(read_call(d.N1, d.N2, d.N3, d.N4, d.N5));
        const std::int64_t v = 1;
        auto value = [&](const Tuple& s, std::int64_t t) {
          return 0.5 + static_cast<double>(flat_of(n5, s)) - 0.125 * static_cast<double>(t);
        };
        std::vector<double> out(static_cast<std::size_t>(d.N4 * d.slots() * power(d, k)),
                                kSentinel);
        for (const Tuple& s : all_tuples(n5, k))
          if (is_sorted_tuple(s))
            for (std::int64_t t = 0; t < d.N4; ++t) out[out_pos(d, t, v, s)] = value(s, t);
        current::fill_arrangements(e, v, k, out.data());
        for (std::int64_t slot = 0; slot < d.slots(); ++slot)
          for (const Tuple& idx : all_tuples(n5, k))
            for (std::int64_t t = 0; t < d.N4; ++t)
              EXPECT_TRUE(same_bits(out[out_pos(d, t, slot, idx)],
                                    slot == v ? value(sorted_copy(idx), t) : kSentinel))
                  << "order " << k << " N4 " << n4 << " N5 " << n5 << " at " << flat_of(n5, idx)
                  << " slot " << slot << " row " << t;
      }
}

// Every computed slot of OUT2..OUT4 is exactly symmetric, even from non-symmetric inputs, over
// several steps; every position holds a value whatever the caller left there.
TEST(CurrentFill, ComputedSlotsAreBitwiseSymmetric) {
  for (std::int64_t n5 = 1; n5 <= 5; ++n5) {
    const Dims d{3, 0, 4, 2, n5};
    const Outputs o = run_prefilled(&current::MOMENTKERNEL, random_problem(d, 21, false, 0.5));
    for (int k = 2; k <= 4; ++k)
      for (std::int64_t v = 0; v < d.slots(); ++v)
        for (const Tuple& idx : all_tuples(n5, k))
          for (std::int64_t t = 0; t < d.N4; ++t) {
            const double value = o.out[k - 1][out_pos(d, t, v, idx)];
            EXPECT_FALSE(same_bits(value, kSentinel));
            EXPECT_TRUE(same_bits(value, o.out[k - 1][out_pos(d, t, v, sorted_copy(idx))]))
                << "order " << k << " N5 " << n5 << " slot " << v << " flat " << flat_of(n5, idx);
          }
  }
}

}  // namespace
}  // namespace varnholt::testing

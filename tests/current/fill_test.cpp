// Symmetric fills of orders three and four, run directly on a sentinel-filled output, and the
// symmetry of every computed slot of the whole kernel.
#include <gtest/gtest.h>

#include "tests/reference/current_stages.hpp"
#include "tests/current/current_support.hpp"

namespace varnholt::testing {
namespace {

using Tuple = std::vector<std::int64_t>;

// For each sorted tuple on its own: fill it into a slot of sentinels and check that exactly the
// other arrangements of its values (in its slot, all rows) received the column and nothing else
// changed. Taken over all sorted tuples this is an exact cover of the slot: every position is
// written once, by the stage or by one copy.
TEST(CurrentFill, EachSortedTupleCopiesToExactlyItsOtherArrangements) {
  for (int k = 3; k <= 4; ++k)
    for (std::int64_t n5 = 1; n5 <= 5; ++n5) {
      const Dims d{2, 0, 4, 2, n5};
      const reference::current::Extents e = reference::current::make_extents(d.N1, d.N2, d.N4, d.N5);
      const std::int64_t v = 1;
      std::int64_t covered = 0;
      for (const Tuple& s : all_tuples(n5, k)) {
        if (!is_sorted_tuple(s)) continue;
        std::vector<double> out(static_cast<std::size_t>(d.N4 * d.slots() * power(d, k)),
                                kSentinel);
        const double marker[2] = {0.5 + static_cast<double>(flat_of(n5, s)), -0.25};
        for (std::int64_t t = 0; t < d.N4; ++t) out[out_pos(d, t, v, s)] = marker[t];
        if (k == 3) reference::current::fill_three(e, v, s[0], s[1], s[2], out.data());
        if (k == 4) reference::current::fill_four(e, v, s[0], s[1], s[2], s[3], out.data());
        for (std::int64_t slot = 0; slot < d.slots(); ++slot)
          for (const Tuple& idx : all_tuples(n5, k)) {
            const bool target = slot == v && sorted_copy(idx) == s;
            if (target) ++covered;
            for (std::int64_t t = 0; t < d.N4; ++t)
              EXPECT_TRUE(same_bits(out[out_pos(d, t, slot, idx)], target ? marker[t] : kSentinel))
                  << "order " << k << " N5 " << n5 << " tuple " << flat_of(n5, s) << " at "
                  << flat_of(n5, idx) << " slot " << slot;
          }
      }
      EXPECT_EQ(covered, power(d, k));
    }
}

// Every computed slot of OUT2..OUT4 is exactly symmetric, even from non-symmetric inputs, over
// several steps; every position holds a value whatever the caller left there.
TEST(CurrentFill, ComputedSlotsAreBitwiseSymmetric) {
  for (std::int64_t n5 = 1; n5 <= 5; ++n5) {
    const Dims d{3, 0, 4, 2, n5};
    const Outputs o = run_prefilled(random_problem(d, 21, false, 0.5));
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

// The choice of a path from the processor's features: the widest set at most the one asked for
// that the processor runs and the kernel has a path for, the portable path when none is.
#include "kernel_common/call_context.hpp"

#include <gtest/gtest.h>

namespace varnholt {
namespace {

struct Case {
  CpuFeatures features;
  bool has_avx512_path;
  Isa requested;
  Isa chosen;
};

TEST(IsaChoice, WidestRunnableSetAtMostTheRequestedOne) {
  const CpuFeatures none = features_with({}), avx2 = features_with({Isa::avx2}),
                    both = features_with({Isa::avx2, Isa::avx512});
  const Case cases[] = {
      {none, true, Isa::avx512, Isa::portable},  {none, true, Isa::avx2, Isa::portable},
      {avx2, true, Isa::avx512, Isa::avx2},      {avx2, true, Isa::avx2, Isa::avx2},
      {both, true, Isa::avx512, Isa::avx512},    {both, true, Isa::avx2, Isa::avx2},
      {both, true, Isa::portable, Isa::portable}, {both, false, Isa::avx512, Isa::avx2},
  };
  for (const Case& c : cases) {
    const auto has_path = [&](Isa isa) { return isa != Isa::avx512 || c.has_avx512_path; };
    EXPECT_EQ(select_isa(c.requested, c.features, has_path), c.chosen)
        << isa_name(c.requested) << " asked, avx2 " << runs(c.features, Isa::avx2) << ", avx512 "
        << runs(c.features, Isa::avx512) << ", avx512 path " << c.has_avx512_path;
  }
}

// A table built from the list of sets, each set's entry its own index.
#define VARNHOLT_TEST_ENTRY(set, flags, a, b)           \
  const int& set##_entry() {                            \
    static const int index = static_cast<int>(Isa::set); \
    return index;                                       \
  }
VARNHOLT_ISA_PATHS(VARNHOLT_TEST_ENTRY, , )
#undef VARNHOLT_TEST_ENTRY

TEST(IsaChoice, TableEntryOfTheChosenSet) {
  PathTable<int> table = VARNHOLT_PATHS(entry);
  EXPECT_EQ(path_for(table, call_context(Isa::portable, 1)), static_cast<int>(Isa::portable));
  EXPECT_EQ(path_for(table, call_context(Isa::avx512, 1)), static_cast<int>(best_isa()));
  EXPECT_EQ(kWidestFirst[kIsaCount - 1], Isa::portable);
}

}  // namespace
}  // namespace varnholt

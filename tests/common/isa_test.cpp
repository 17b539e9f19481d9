// The choice of a path from the processor's features: the widest set at most the one asked for
// that the processor runs and the kernel has a path for, the portable path when none is.
#include "kernel_common/isa.hpp"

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
  const CpuFeatures none{false, false}, avx2{true, false}, both{true, true};
  const Case cases[] = {
      {none, true, Isa::avx512, Isa::portable},  {none, true, Isa::avx2, Isa::portable},
      {avx2, true, Isa::avx512, Isa::avx2},      {avx2, true, Isa::avx2, Isa::avx2},
      {both, true, Isa::avx512, Isa::avx512},    {both, true, Isa::avx2, Isa::avx2},
      {both, true, Isa::portable, Isa::portable}, {both, false, Isa::avx512, Isa::avx2},
  };
  for (const Case& c : cases) {
    const auto has_path = [&](Isa isa) { return isa != Isa::avx512 || c.has_avx512_path; };
    EXPECT_EQ(select_isa(c.requested, c.features, has_path), c.chosen)
        << isa_name(c.requested) << " asked, avx2 " << c.features.avx2 << ", avx512 "
        << c.features.avx512 << ", avx512 path " << c.has_avx512_path;
  }
}

TEST(IsaChoice, TableEntryOfTheChosenSet) {
  const int portable = 0, avx2 = 1, avx512 = 2;
  PathTable<int> table = {&portable, &avx2, &avx512};
  EXPECT_EQ(select_path(table, Isa::portable), 0);
  EXPECT_EQ(select_path(table, best_isa()), static_cast<int>(best_isa()));
}

}  // namespace
}  // namespace varnholt

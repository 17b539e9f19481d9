// Every path of every kernel reproduces the stored output bits of golden_bits.txt, and the fast
// kernel those of golden_hashes.cpp too. The other bitwise tests compare two builds of one
// toolchain on one machine; these bits were written once, so a compiler, flag or machine that
// rounds one operation differently shows here.
#include "tests/golden/golden_bits.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/golden/golden_hashes.hpp"
#include "tests/support/kernel_paths.hpp"

namespace varnholt::testing {
namespace {

std::vector<GoldenCase> golden_cases() {
  std::ifstream file(VARNHOLT_GOLDEN_FILE);
  std::string comment;
  std::getline(file, comment);
  std::vector<GoldenCase> cases;
  GoldenCase c;
  while (read_golden(file, c))
    cases.push_back(c);
  return cases;
}

void expect_golden(const char* kernel, const std::vector<KernelPath>& paths) {
  const std::vector<GoldenCase> cases = golden_cases();
  ASSERT_EQ(cases.size(), 4u) << VARNHOLT_GOLDEN_FILE;
  for (const GoldenCase& c : cases) {
    const Dims& d = c.problem.d;
    for (const KernelPath& path : paths) {
      const Outputs o = run_kernel(path.call, c.problem);
      for (int k = 1; k <= 4; ++k)
        EXPECT_TRUE(BitwiseEqual(o.out[k - 1], c.outputs.at(kernel + std::to_string(k))))
            << path.name << ", OUT" << k << ", N1 " << d.N1 << " N2 " << d.N2 << " N3 " << d.N3
            << " N4 " << d.N4 << " N5 " << d.N5;
    }
  }
}

TEST(GoldenBits, CurrentKernelOnEveryPath) {
  expect_golden("current", current_paths());
}
TEST(GoldenBits, LegacyKernelOnEveryPath) {
  expect_golden("legacy", legacy_paths());
}
// One table for the fast kernel: the stored cases, their outputs hashed, and the larger hashed
// ones (several row blocks, partial row vectors, column counts below and above a register tile,
// every order), on every instruction set and on 1, 3 and 8 threads.
TEST(GoldenBits, FastKernelOnEveryPath) {
  std::vector<HashedCase> cases;
  for (const GoldenCase& c : golden_cases()) {
    std::vector<double> stored[4];
    for (int k = 1; k <= 4; ++k)
      stored[k - 1] = c.outputs.at("fast" + std::to_string(k));
    cases.push_back({c.problem, output_hashes(stored)});
  }
  ASSERT_EQ(cases.size(), 4u) << VARNHOLT_GOLDEN_FILE;
  for (HashedCase& c : fast_hashed_cases())
    cases.push_back(std::move(c));
  for (const HashedCase& c : cases) {
    const Dims& d = c.problem.d;
    for (const KernelPath& path : fast_paths({1, 3, 8}))
      EXPECT_EQ(output_hashes(run_kernel(path.call, c.problem).out), c.bits)
          << path.name << ", N1 " << d.N1 << " N2 " << d.N2 << " N3 " << d.N3 << " N4 " << d.N4
          << " N5 " << d.N5;
  }
}

}  // namespace
}  // namespace varnholt::testing

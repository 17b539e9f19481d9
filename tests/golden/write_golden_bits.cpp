// Writes golden_bits.txt to standard output: the cases below, run through each kernel's public
// entry. Run only when a kernel's rounding order is meant to change, and say so in the commit.
#include <iostream>

#include "tests/golden/golden_bits.hpp"
#include "tests/support/kernel_paths.hpp"
#include "varnholt/moment_kernel.hpp"

int main() {
  using namespace varnholt::testing;
  struct CaseShape {
    Dims d;
    std::uint64_t seed;
    bool symmetric;
  };
  const CaseShape shapes[] = {
      {{2, 1, 4, 3, 2}, 1, false},  // initial slot, two steps, three rows
      {{2, 0, 4, 1, 3}, 2, true},   // one row
      {{1, 1, 4, 6, 2}, 3, false},  // lanes across rows
      {{2, 0, 3, 2, 3}, 4, true},   // up to order three
  };
  const std::pair<const char*, KernelCall> kernels[] = {
      {"current", &varnholt::current::MOMENTKERNEL},
      {"legacy", &varnholt::legacy::MOMENTKERNEL},
      {"fast", fast_kernel(1)}};
  std::cout << "# Output bits of every kernel on small calls; written by write_golden_bits.\n";
  for (const CaseShape& s : shapes) {
    GoldenCase c;
    c.problem = random_problem(s.d, s.seed, s.symmetric, 0.5);
    for (const auto& [name, call] : kernels) {
      const Outputs o = run_kernel(call, c.problem);
      for (int k = 0; k < 4; ++k)
        c.outputs[name + std::to_string(k + 1)] = o.out[k];
    }
    write_golden(std::cout, c);
  }
}

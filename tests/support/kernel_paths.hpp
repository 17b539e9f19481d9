// Every way this machine can run each kernel: instruction-set paths (portable, and AVX2 and
// AVX-512 where the processor has them), and the routes and row groupings a kernel chooses
// between by size. Every path of a kernel must give the same bits; the tests run each one
// explicitly.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "kernel_common/isa.hpp"
#include "tests/support/fixtures.hpp"

namespace varnholt::testing {

// The paths up to `widest` that this processor runs, portable first.
std::vector<Isa> isas_here(Isa widest);

struct KernelPath {
  std::string name;  // "current, avx2, blocked", ...
  KernelCall call;
};

// Instruction set x (blocked, one row, plain loops), with a scratch budget (0: the default). One
// row runs only where N4 = 1, blocked elsewhere.
std::vector<KernelPath> current_paths(std::int64_t scratch_doubles = 0);
std::vector<KernelPath> legacy_paths();  // (eight or four rows: instruction set) + one row
// Instruction set x thread counts.
std::vector<KernelPath> fast_paths(std::initializer_list<int> thread_counts = {1, 3});

// The fast kernel on the processor's best path with a fixed thread count.
KernelCall fast_kernel(int threads);

}  // namespace varnholt::testing

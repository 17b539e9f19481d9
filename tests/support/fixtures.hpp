// Test fixtures shared by every test: call problems with distinct values everywhere, a direct
// kernel runner, index helpers and bitwise comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "varnholt/moment_kernel.hpp"

namespace varnholt::testing {

struct Dims {
  std::int64_t N1 = 1, N2 = 0, N3 = 4, N4 = 1, N5 = 1;
  std::int64_t slots() const { return N1 + N2 > 0 ? N1 + N2 : 0; }
  std::int64_t rows() const { return N4 > 0 ? N4 : 0; }
  std::int64_t vars() const { return N5 > 0 ? N5 : 0; }
};

// n^k, and N5^k for the clamped N5.
std::int64_t power(std::int64_t n, int k);
std::int64_t power(const Dims& d, int k);

struct Problem {
  Dims d;
  std::vector<double> in[8];  // in[0] = IN1 [N4, N5], ..., in[4] = IN5 [N5, N5], ...
};

// Every element drawn from a fixed-seed generator, distinct in practice, in about [-1, 1]. With
// symmetric, IN2..IN4 and IN6..IN8 are symmetric in their trailing indices (one value per sorted
// tuple). transition_scale multiplies IN5..IN8, to keep many steps bounded.
Problem random_problem(const Dims& d, std::uint64_t seed, bool symmetric,
                       double transition_scale = 1.0);

struct Outputs {
  std::vector<double> out[4];  // out[k-1] = OUTk [N4, N1+N2, N5^k]
};

// A kernel behind the shared seventeen-argument signature: a kernel routine, or one path of it
// with its options bound.
using KernelCall = std::function<MomentKernelFn>;

// Calls a kernel on the problem with zero-filled outputs of the contract's shapes.
Outputs run_kernel(const KernelCall& kernel, const Problem& p);

// What an output element holds before run_prefilled's call, and the guard past each output.
inline const double kSentinel = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kGuard = 64;

// Calls a kernel with every output element, and kGuard elements past each output's end, set to
// kSentinel. Checks that the guard zones are untouched and strips them.
Outputs run_prefilled(const KernelCall& kernel, const Problem& p);

// Zero-based flat index of a trailing index run (i1 fastest).
std::int64_t flat(const Dims& d, std::initializer_list<std::int64_t> idx);
// Zero-based offset of OUTk(t, v, idx...) and of an input element INk(row, idx...).
std::int64_t out_at(const Dims& d, std::int64_t t, std::int64_t v,
                    std::initializer_list<std::int64_t> idx);
std::int64_t in_at(std::int64_t rows, std::int64_t row, std::int64_t flat_index);

// True when both vectors have the same length and every element the same bit pattern.
::testing::AssertionResult BitwiseEqual(const std::vector<double>& a, const std::vector<double>& b);
bool same_bits(double a, double b);

// SplitMix64's finaliser: well-mixed 64 bits from any 64 bits, for values that differ at every
// element of a problem and are the same on every system.
inline std::uint64_t mix(std::uint64_t z) {
  z += 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// The 64-bit FNV-1a hash (16 hex digits) of the elements' bit patterns, for stored bits of
// outputs too large to store element by element.
std::string fnv1a(const std::vector<double>& a);

}  // namespace varnholt::testing

/*
 * Problems are filled from one seeded generator, kernels are called on freshly allocated outputs,
 * and results are compared or hashed by their bits. random_problem draws its arrays through fill;
 * run_kernel and run_prefilled share run_filled, which sizes the outputs, makes the call and
 * checks the guards. Arrays keep the row index fastest, the layout in which flat, out_at and in_at
 * compute offsets.
 */
#include "tests/support/fixtures.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace varnholt::testing {

std::int64_t power(std::int64_t n, int k) {
  std::int64_t p = 1;
  for (int i = 0; i < k; ++i)
    p *= n;
  return p;
}

std::int64_t power(const Dims& d, int k) { return power(d.vars(), k); }

namespace {

// The state advances by an odd step and only a copy is scrambled, so no 64-bit value repeats until
// the state has run through all 2^64.
std::uint64_t splitmix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double uniform(std::uint64_t& state) {
  // The shift leaves 53 bits, which a double holds exactly; times 2^-52 they cover [0, 2).
  return static_cast<double>(splitmix(state) >> 11) * 0x1.0p-52 - 1.0;  // [-1, 1)
}

// Fills an array [rows, N5^k]; with symmetric, entry (r, i1..ik) depends on the sorted indices.
void fill(std::vector<double>& a, std::int64_t rows, std::int64_t n5, int k, bool symmetric,
          double scale, std::uint64_t& state) {
  std::int64_t cols = 1;
  for (int i = 0; i < k; ++i)
    cols *= n5;
  a.assign(static_cast<std::size_t>(rows * cols), 0.0);
  for (auto& x : a)
    x = scale * uniform(state);
  if (!symmetric || k < 2) return;
  std::vector<std::int64_t> idx(k);
  for (std::int64_t c = 0; c < cols; ++c) {
    std::int64_t rest = c;
    for (int i = 0; i < k; ++i) {
      idx[i] = rest % n5;
      rest /= n5;
    }
    // Ascending order gives the largest index the highest weight, so a sorted tuple maps to itself
    // and its column is never overwritten; copying in place relies on this. With n5 = 3, column 1
    // is (1, 0), sorts to (0, 1) and takes column 3.
    std::sort(idx.begin(), idx.end());
    std::int64_t sorted = 0;
    for (int i = k - 1; i >= 0; --i)
      sorted = sorted * n5 + idx[i];
    for (std::int64_t r = 0; r < rows; ++r)
      a[r + c * rows] = a[r + sorted * rows];
  }
}

}  // namespace

Problem random_problem(const Dims& d, std::uint64_t seed, bool symmetric, double transition_scale) {
  Problem p;
  p.d = d;
  std::uint64_t state = seed * 0x2545F4914F6CDD1Dull + 1;
  // All eight arrays draw from one state in turn, so the order of the fills decides the values.
  for (int k = 1; k <= 4; ++k)
    fill(p.in[k - 1], d.rows(), d.vars(), k, symmetric, 1.0, state);
  for (int k = 1; k <= 4; ++k)
    fill(p.in[3 + k], d.vars(), d.vars(), k, symmetric, transition_scale, state);
  return p;
}

namespace {

// Calls the kernel on outputs holding `fill`, each followed by `guard` more elements of it, and
// strips the guards after checking them.
Outputs run_filled(const KernelCall& kernel, const Problem& p, double fill, std::int64_t guard) {
  Outputs o;
  std::int64_t size[4];
  for (int k = 1; k <= 4; ++k) {
    size[k - 1] = p.d.rows() * p.d.slots() * power(p.d, k);
    o.out[k - 1].assign(static_cast<std::size_t>(size[k - 1] + guard), fill);
    // Without a guard, an output of zero elements would have no storage to point to.
    o.out[k - 1].reserve(1);
  }
  // Inputs of zero elements still need a valid pointer.
  std::vector<double> in[8];
  for (int k = 0; k < 8; ++k) {
    in[k] = p.in[k];
    in[k].reserve(1);
  }
  // The sizes are passed as given, negative ones included, though the outputs are sized from the
  // clamped values.
  kernel(o.out[0].data(), o.out[1].data(), o.out[2].data(), o.out[3].data(), in[0].data(),
         in[1].data(), in[2].data(), in[3].data(), in[4].data(), in[5].data(), in[6].data(),
         in[7].data(), p.d.N1, p.d.N2, p.d.N3, p.d.N4, p.d.N5);
  for (int k = 0; k < 4; ++k) {
    // Bits are compared because the fill can be NaN, which is unequal to itself.
    for (std::int64_t q = size[k]; q < size[k] + guard; ++q)
      EXPECT_TRUE(same_bits(o.out[k][q], fill)) << "OUT" << k + 1 << " written past its end";
    o.out[k].resize(static_cast<std::size_t>(size[k]));
  }
  return o;
}

}  // namespace

Outputs run_kernel(const KernelCall& kernel, const Problem& p) {
  return run_filled(kernel, p, 0.0, 0);
}

Outputs run_prefilled(const KernelCall& kernel, const Problem& p) {
  return run_filled(kernel, p, kSentinel, kGuard);
}

// With N5 = 3, {2, 1} gives 2 + 1 * 3 = 5; an empty list gives 0.
std::int64_t flat(const Dims& d, std::initializer_list<std::int64_t> idx) {
  std::int64_t f = 0, stride = 1;
  for (std::int64_t i : idx) {
    f += i * stride;
    stride *= d.vars();
  }
  return f;
}

// With 2 rows, 3 slots and N5 = 3, t = 1, v = 2, {2, 1} gives 1 + 2 * 2 + 5 * 2 * 3 = 35.
std::int64_t out_at(const Dims& d, std::int64_t t, std::int64_t v,
                    std::initializer_list<std::int64_t> idx) {
  return t + v * d.rows() + flat(d, idx) * d.rows() * d.slots();
}

std::int64_t in_at(std::int64_t rows, std::int64_t row, std::int64_t flat_index) {
  return row + flat_index * rows;
}

// 0.0 and -0.0 differ here, while NaNs with the same bits are equal.
bool same_bits(double a, double b) {
  std::uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

::testing::AssertionResult BitwiseEqual(const std::vector<double>& a,
                                        const std::vector<double>& b) {
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << "lengths differ: " << a.size() << " vs " << b.size();
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same_bits(a[i], b[i])) {
      std::ostringstream s;
      s.precision(17);
      s << "first difference at element " << i << ": " << a[i] << " vs " << b[i];
      return ::testing::AssertionFailure() << s.str();
    }
  return ::testing::AssertionSuccess();
}

std::string fnv1a(const std::vector<double>& a) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (double x : a) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // Shifting takes the lowest byte first whatever the machine's byte order, so stored hashes
    // carry over between systems.
    for (int b = 0; b < 64; b += 8) {
      h ^= (bits >> b) & 0xff;
      h *= 0x100000001b3ull;
    }
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace varnholt::testing

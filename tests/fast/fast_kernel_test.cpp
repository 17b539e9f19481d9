// Fast kernel: agreement with an independent chain-rule reference and with the current kernel,
// exact symmetry, which input entries it reads, bitwise independence of thread count and
// instruction set, and the slot and order semantics of the call.
#include "varnholt/fast_kernel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "kernel_fast/driver.hpp"
#include "tests/support/fixtures.hpp"
#include "varnholt/moment_kernel.hpp"

namespace varnholt::testing {
namespace {

using fast::Isa;

// The fast kernel behind the shared seventeen-argument signature, with the thread count and
// instruction set of the current test.
int g_threads = 1;
Isa g_isa = Isa::portable;

void fast_kernel(double* OUT1, double* OUT2, double* OUT3, double* OUT4, const double* IN1,
                 const double* IN2, const double* IN3, const double* IN4, const double* IN5,
                 const double* IN6, const double* IN7, const double* IN8, const std::int64_t& N1,
                 const std::int64_t& N2, const std::int64_t& N3, const std::int64_t& N4,
                 const std::int64_t& N5) {
  fast::run_kernel(OUT1, OUT2, OUT3, OUT4, IN1, IN2, IN3, IN4, IN5, IN6, IN7, IN8, N1, N2, N3, N4,
                   N5, g_threads, g_isa);
}

Outputs run_fast(const Problem& p, int threads = 1, Isa isa = Isa::portable) {
  g_threads = threads;
  g_isa = isa;
  return run_kernel(&fast_kernel, p);
}

// Digits of a flat trailing index (i1 fastest).
std::vector<std::int64_t> digits_of(std::int64_t flat_index, std::int64_t n, int k) {
  std::vector<std::int64_t> d(k);
  for (int m = 0; m < k; ++m) {
    d[m] = flat_index % n;
    flat_index /= n;
  }
  return d;
}

std::int64_t flat_of(const std::vector<std::int64_t>& d, std::int64_t n) {
  std::int64_t f = 0;
  for (int m = static_cast<int>(d.size()) - 1; m >= 0; --m)
    f = f * n + d[m];
  return f;
}

// Flat index of the arrangement with nondecreasing indices.
std::int64_t sorted_flat(std::int64_t flat_index, std::int64_t n, int k) {
  auto d = digits_of(flat_index, n, k);
  std::sort(d.begin(), d.end());
  return flat_of(d, n);
}

// Every set partition of the positions 0..k-1, each block in increasing order.
std::vector<std::vector<std::vector<int>>> set_partitions(int k) {
  std::vector<std::vector<std::vector<int>>> all{{}};
  for (int pos = 0; pos < k; ++pos) {
    std::vector<std::vector<std::vector<int>>> next;
    for (const auto& p : all) {
      for (std::size_t b = 0; b < p.size(); ++b) {
        auto q = p;
        q[b].push_back(pos);
        next.push_back(q);
      }
      auto q = p;
      q.push_back({pos});
      next.push_back(q);
    }
    all = next;
  }
  return all;
}

// Reference: Faa di Bruno's formula summed naively over every set partition of the output
// indices, on full arrays symmetrised from their sorted entries (the entries the fast kernel
// reads). Returns the outputs in the contract's layout.
Outputs reference(const Problem& p) {
  const Dims& d = p.d;
  const std::int64_t n = d.vars(), rows = d.rows(), slots = d.slots();
  const int order = d.N3 <= 1 ? 1 : static_cast<int>(std::min<std::int64_t>(d.N3, 4));
  auto sym = [&](const std::vector<double>& a, std::int64_t lead, int k) {
    std::vector<double> s(a.size());
    const std::int64_t cols = power(d, k);
    for (std::int64_t c = 0; c < cols; ++c)
      for (std::int64_t r = 0; r < lead; ++r)
        s[r + c * lead] = a[r + sorted_flat(c, n, k) * lead];
    return s;
  };
  std::vector<double> f[5], g[5];
  for (int k = 1; k <= 4; ++k) {
    f[k] = sym(p.in[k - 1], rows, k);
    g[k] = sym(p.in[3 + k], n, k);
  }
  Outputs o;
  for (int k = 1; k <= 4; ++k)
    o.out[k - 1].assign(static_cast<std::size_t>(rows * slots * power(d, k)), 0.0);
  if (rows == 0 || n == 0 || slots == 0) return o;
  const std::int64_t v0 = d.N2 == 1 ? 1 : 0;
  if (d.N2 == 1)
    for (int k = 1; k <= 4; ++k)
      for (std::int64_t c = 0; c < power(d, k); ++c)
        for (std::int64_t t = 0; t < rows; ++t)
          o.out[k - 1][t + c * rows * slots] = p.in[k - 1][t + c * rows];
  for (std::int64_t v = v0; v < slots; ++v) {
    std::vector<double> h[5];
    for (int k = 1; k <= order; ++k) {
      h[k].assign(static_cast<std::size_t>(rows * power(d, k)), 0.0);
      const auto partitions = set_partitions(k);
      for (std::int64_t c = 0; c < power(d, k); ++c) {
        const auto idx = digits_of(c, n, k);
        for (const auto& part : partitions) {
          const int m = static_cast<int>(part.size());
          for (std::int64_t a = 0; a < power(d, m); ++a) {
            const auto ad = digits_of(a, n, m);
            double weight = 1.0;
            for (int b = 0; b < m; ++b) {
              std::vector<std::int64_t> col;
              for (int pos : part[b])
                col.push_back(idx[pos]);
              const int size = static_cast<int>(col.size());
              weight *= g[size][ad[b] + flat_of(col, n) * n];
            }
            for (std::int64_t t = 0; t < rows; ++t)
              h[k][t + c * rows] += weight * f[m][t + a * rows];
          }
        }
      }
    }
    for (int k = 1; k <= order; ++k) {
      for (std::int64_t c = 0; c < power(d, k); ++c)
        for (std::int64_t t = 0; t < rows; ++t)
          o.out[k - 1][t + v * rows + c * rows * slots] = h[k][t + c * rows];
      f[k] = h[k];
    }
  }
  return o;
}

// Normwise relative difference of slot v of order k.
double slot_error(const Dims& d, const Outputs& a, const Outputs& b, int k, std::int64_t v) {
  double diff = 0.0, norm = 0.0;
  for (std::int64_t c = 0; c < power(d, k); ++c)
    for (std::int64_t t = 0; t < d.rows(); ++t) {
      const std::size_t at = static_cast<std::size_t>(t + v * d.rows() + c * d.rows() * d.slots());
      diff += (a.out[k - 1][at] - b.out[k - 1][at]) * (a.out[k - 1][at] - b.out[k - 1][at]);
      norm += b.out[k - 1][at] * b.out[k - 1][at];
    }
  return norm == 0.0 ? std::sqrt(diff) : std::sqrt(diff / norm);
}

// Bound on the normwise relative error per slot. Both sides form every entry as sums of at most
// about N5^4 + 6*N5^3 + 7*N5^2 + N5 products of at most five factors, in different orders; for
// these sizes that is a few hundred roundings of about 1.1e-16 each per step, and the contractive
// transition (entries of IN5..IN8 within 1/N5 in magnitude) keeps errors of earlier steps from
// growing. Terms of random sign cancel only mildly, so 1e-12 leaves two orders of magnitude of
// headroom over the expected 1e-14 while still catching any wrong term, placement or factor
// (those give errors of order one).
constexpr double kRelativeBound = 1e-12;

Problem contractive_problem(Dims d, std::uint64_t seed) {
  return random_problem(d, seed, /*symmetric=*/true,
                        d.N5 > 0 ? 1.0 / static_cast<double>(d.N5) : 1);
}

struct Size {
  std::int64_t N4, N5;
};
const Size kSizes[] = {{1, 1}, {3, 2}, {9, 3}, {13, 4}, {5, 5}};

TEST(FastKernelAccuracy, AgreesWithChainRuleReferenceOverTenSteps) {
  for (const Size& s : kSizes) {
    Dims d;
    d.N1 = 10;
    d.N2 = 0;
    d.N3 = 4;
    d.N4 = s.N4;
    d.N5 = s.N5;
    const Problem p = contractive_problem(d, 100 + s.N5);
    const Outputs ref = reference(p);
    const Outputs got = run_fast(p, 2, fast::best_isa());
    for (int k = 1; k <= 4; ++k)
      for (std::int64_t v = 0; v < d.slots(); ++v)
        EXPECT_LT(slot_error(d, got, ref, k, v), kRelativeBound)
            << "N4=" << s.N4 << " N5=" << s.N5 << " order " << k << " slot " << v + 1;
  }
}

// Orders whose computed slots of the current kernel are all zero are not implemented there yet.
bool current_computes(const Dims& d, const Outputs& cur, int k) {
  for (std::int64_t v = d.N2 == 1 ? 1 : 0; v < d.slots(); ++v)
    for (std::int64_t c = 0; c < power(d, k); ++c)
      for (std::int64_t t = 0; t < d.rows(); ++t)
        if (cur.out[k - 1][t + v * d.rows() + c * d.rows() * d.slots()] != 0.0) return true;
  return false;
}

void expect_agrees_with_current(int first_order, int last_order) {
  for (const Size& s : kSizes) {
    Dims d;
    d.N1 = 9;
    d.N2 = 1;
    d.N3 = last_order;
    d.N4 = s.N4;
    d.N5 = s.N5;
    const Problem p = contractive_problem(d, 200 + s.N5);
    const Outputs cur = run_kernel(&current::MOMENTKERNEL, p);
    const Outputs got = run_fast(p, 3, fast::best_isa());
    for (int k = first_order; k <= last_order; ++k) {
      if (!current_computes(d, cur, k)) GTEST_SKIP() << "current kernel lacks order " << k;
      for (std::int64_t v = 0; v < d.slots(); ++v)
        EXPECT_LT(slot_error(d, got, cur, k, v), kRelativeBound)
            << "N4=" << s.N4 << " N5=" << s.N5 << " order " << k << " slot " << v + 1;
    }
  }
}

TEST(FastKernelAccuracy, AgreesWithCurrentKernelOrdersOneTwo) {
  expect_agrees_with_current(1, 2);
}

// Skips while the current kernel computes only orders one and two.
TEST(FastKernelAccuracy, AgreesWithCurrentKernelOrdersThreeFour) {
  expect_agrees_with_current(3, 4);
}

Dims step_dims(std::int64_t N4, std::int64_t N5) {
  Dims d;
  d.N1 = 2;
  d.N2 = 1;
  d.N3 = 4;
  d.N4 = N4;
  d.N5 = N5;
  return d;
}

TEST(FastKernelSymmetry, EveryComputedSlotIsExactlySymmetric) {
  const Dims d = step_dims(6, 4);
  const Problem p = random_problem(d, 7, /*symmetric=*/false, 0.25);
  const Outputs o = run_fast(p);
  for (int k = 2; k <= 4; ++k)
    for (std::int64_t v = 1; v < d.slots(); ++v)
      for (std::int64_t c = 0; c < power(d, k); ++c)
        for (std::int64_t t = 0; t < d.rows(); ++t) {
          const auto at = [&](std::int64_t col) {
            return o.out[k - 1][t + v * d.rows() + col * d.rows() * d.slots()];
          };
          ASSERT_TRUE(same_bits(at(c), at(sorted_flat(c, d.N5, k))))
              << "order " << k << " slot " << v + 1 << " column " << c;
        }
}

TEST(FastKernelInputs, EntriesWithDecreasingTrailingIndicesAreIgnored) {
  Dims d = step_dims(5, 4);
  d.N2 = 0;
  const Problem p = random_problem(d, 11, /*symmetric=*/true, 0.25);
  Problem q = p;
  for (int k = 2; k <= 4; ++k)
    for (int which : {k - 1, k + 3}) {
      const std::int64_t lead = which < 4 ? d.N4 : d.N5;
      for (std::int64_t c = 0; c < power(d, k); ++c)
        if (sorted_flat(c, d.N5, k) != c)
          for (std::int64_t r = 0; r < lead; ++r)
            q.in[which][r + c * lead] = 1e3 + r + c;
    }
  const Outputs a = run_fast(p), b = run_fast(q);
  for (int k = 0; k < 4; ++k)
    EXPECT_TRUE(BitwiseEqual(a.out[k], b.out[k])) << "order " << k + 1;
}

TEST(FastKernelDeterminism, BitIdenticalForEveryThreadCountAndInstructionSet) {
  Dims d = step_dims(13, 7);
  d.N1 = 3;
  const Problem p = random_problem(d, 5, /*symmetric=*/true, 1.0 / 7);
  const Outputs base = run_fast(p, 1, Isa::portable);
  std::vector<Isa> isas{Isa::portable};
  if (fast::avx2_available()) isas.push_back(Isa::avx2);
  for (Isa isa : isas)
    for (int threads : {1, 2, 3, 8}) {
      const Outputs o = run_fast(p, threads, isa);
      for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(BitwiseEqual(base.out[k], o.out[k]))
            << "order " << k + 1 << ", " << threads << " threads, avx2 " << (isa == Isa::avx2);
    }
  EXPECT_TRUE(fast::avx2_available() || fast::best_isa() == Isa::portable);
}

// Which slots of which outputs are written, by N1, N2, N3.
TEST(FastKernelSlots, SlotsAndOrdersFollowN1N2N3) {
  struct Case {
    std::int64_t N1, N2, N3;
  };
  const Case cases[] = {{3, 1, 4}, {3, 1, 1}, {3, 1, 0}, {3, 1, -2}, {2, 1, 2}, {2, 1, 3},
                        {2, 0, 4}, {2, 2, 7}, {0, 1, 4}, {1, -1, 4}, {-3, 1, 4}};
  for (const Case& c : cases) {
    Dims d;
    d.N1 = c.N1;
    d.N2 = c.N2;
    d.N3 = c.N3;
    d.N4 = 3;
    d.N5 = 3;
    const Problem p = random_problem(d, 3, /*symmetric=*/false, 1.0 / 3);
    const Outputs o = run_fast(p);
    const int order = c.N3 <= 1 ? 1 : static_cast<int>(std::min<std::int64_t>(c.N3, 4));
    for (int k = 1; k <= 4; ++k)
      for (std::int64_t v = 0; v < d.slots(); ++v) {
        bool any_nonzero = false, is_copy = true;
        for (std::int64_t col = 0; col < power(d, k); ++col)
          for (std::int64_t t = 0; t < d.rows(); ++t) {
            const double x = o.out[k - 1][t + v * d.rows() + col * d.rows() * d.slots()];
            any_nonzero = any_nonzero || x != 0.0;
            is_copy = is_copy && same_bits(x, p.in[k - 1][t + col * d.rows()]);
          }
        const std::string where = "N1=" + std::to_string(c.N1) + " N2=" + std::to_string(c.N2) +
                                  " N3=" + std::to_string(c.N3) + " order " + std::to_string(k) +
                                  " slot " + std::to_string(v + 1);
        if (c.N2 == 1 && v == 0) {
          EXPECT_TRUE(is_copy) << where;
        } else {
          EXPECT_EQ(any_nonzero, k <= order) << where;
          EXPECT_FALSE(is_copy) << where;
        }
      }
  }
}

TEST(FastKernelSlots, WithoutCopySlotTheFirstStepMovesToSlotOne) {
  Dims one = step_dims(4, 3), zero = one;
  zero.N2 = 0;
  one.N1 = 2;
  zero.N1 = 2;
  const Problem p1 = random_problem(one, 9, /*symmetric=*/true, 1.0 / 3);
  Problem p0 = p1;
  p0.d = zero;
  const Outputs a = run_fast(p1), b = run_fast(p0);
  for (int k = 1; k <= 4; ++k)
    for (std::int64_t col = 0; col < power(one, k); ++col)
      for (std::int64_t t = 0; t < one.rows(); ++t)
        for (std::int64_t v = 0; v < 2; ++v)
          ASSERT_TRUE(same_bits(a.out[k - 1][t + (v + 1) * 4 + col * 4 * 3],
                                b.out[k - 1][t + v * 4 + col * 4 * 2]));
}

TEST(FastKernelEdges, OneVariableMatchesClosedForm) {
  Dims d = step_dims(3, 1);
  d.N2 = 0;
  d.N1 = 1;
  const Problem p = random_problem(d, 21, true);
  const Outputs o = run_fast(p);
  const double x = p.in[4][0], s = p.in[5][0], tau = p.in[6][0], u = p.in[7][0];
  for (std::int64_t t = 0; t < 3; ++t) {
    const double p1 = p.in[0][t], p2 = p.in[1][t], p3 = p.in[2][t], p4 = p.in[3][t];
    EXPECT_NEAR(o.out[0][t], p1 * x, 1e-15);
    EXPECT_NEAR(o.out[1][t], p2 * x * x + p1 * s, 1e-15);
    EXPECT_NEAR(o.out[2][t], p3 * x * x * x + 3 * p2 * x * s + p1 * tau, 1e-14);
    EXPECT_NEAR(
        o.out[3][t],
        p4 * x * x * x * x + 6 * p3 * x * x * s + 3 * p2 * s * s + 4 * p2 * x * tau + p1 * u,
        1e-14);
  }
}

TEST(FastKernelEdges, NoRowsOrNoVariablesWriteNothing) {
  for (Size s : {Size{0, 3}, Size{3, 0}, Size{0, 0}}) {
    Dims d = step_dims(s.N4, s.N5);
    const Problem p = random_problem(d, 1, true);
    const Outputs o = run_fast(p, 3);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(o.out[k].empty());
  }
}

TEST(FastKernelEdges, PublicEntryUsesTheFastestPathAndAnyThreadCount) {
  const Dims d = step_dims(9, 4);
  const Problem p = random_problem(d, 4, true, 0.25);
  const Outputs base = run_fast(p);
  for (int threads : {0, -1, fast::default_threads()}) {
    Outputs o;
    for (int k = 1; k <= 4; ++k)
      o.out[k - 1].assign(static_cast<std::size_t>(d.rows() * d.slots() * power(d, k)), 0.0);
    fast::MOMENTKERNEL(o.out[0].data(), o.out[1].data(), o.out[2].data(), o.out[3].data(),
                       p.in[0].data(), p.in[1].data(), p.in[2].data(), p.in[3].data(),
                       p.in[4].data(), p.in[5].data(), p.in[6].data(), p.in[7].data(), d.N1, d.N2,
                       d.N3, d.N4, d.N5, threads);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(BitwiseEqual(base.out[k], o.out[k]));
  }
}

}  // namespace
}  // namespace varnholt::testing

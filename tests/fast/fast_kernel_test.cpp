// Fast kernel: agreement with the set-partition model and with the current kernel, exact
// symmetry, which input entries it reads, bitwise independence of thread count and instruction
// set. The slots and orders of the call are in the contract suite of every kernel.
#include "varnholt/fast_kernel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <sched.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "system/cpu_quota.hpp"
#include "tests/support/chain_rule.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/kernel_paths.hpp"
#include "tests/support/tuples.hpp"
#include "varnholt/moment_kernel.hpp"

namespace varnholt::testing {
namespace {

Outputs run_fast(const Problem& p, int threads = 1) {
  return run_kernel(fast_kernel(threads), p);
}

// The kernel reads IN2..IN8 at sorted trailing indices only: the model sees those entries.
Outputs reference(const Problem& p) {
  return chain_rule_outputs(symmetrized(p), StatePairing::kGroupOrder);
}

// Normwise relative difference of slot v of order k; against a slot of zeros in b, the absolute
// difference, so a slot that one side computes and the other leaves zero fails.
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
    const Outputs got = run_fast(p, 2);
    for (int k = 1; k <= 4; ++k)
      for (std::int64_t v = 0; v < d.slots(); ++v)
        EXPECT_LT(slot_error(d, got, ref, k, v), kRelativeBound)
            << "N4=" << s.N4 << " N5=" << s.N5 << " order " << k << " slot " << v + 1;
  }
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
    const Outputs got = run_fast(p, 3);
    for (int k = first_order; k <= last_order; ++k)
      for (std::int64_t v = 0; v < d.slots(); ++v)
        EXPECT_LT(slot_error(d, got, cur, k, v), kRelativeBound)
            << "N4=" << s.N4 << " N5=" << s.N5 << " order " << k << " slot " << v + 1;
  }
}

TEST(FastKernelAccuracy, AgreesWithCurrentKernelOrdersOneTwo) {
  expect_agrees_with_current(1, 2);
}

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
          ASSERT_TRUE(same_bits(at(c), at(sorted_flat(d.N5, k, c))))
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
        if (sorted_flat(d.N5, k, c) != c)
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
  const Outputs base = run_fast(p, 1);
  for (const KernelPath& path : fast_paths({1, 2, 3, 8})) {
    const Outputs o = run_kernel(path.call, p);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(BitwiseEqual(base.out[k], o.out[k])) << "order " << k + 1 << ", " << path.name;
  }
}

#if defined(__linux__)
// Outputs in pages never touched before, as a host's new arrays are, hold the bits of outputs in
// memory already in use, on every path, with and without an initial slot, and nothing before or
// after them changes.
TEST(FastKernelDeterminism, OutputsInFreshPagesGiveTheSameBits) {
  for (std::int64_t N2 : {0, 1}) {
    Dims d = step_dims(16, 6);
    d.N2 = N2;
    const Problem p = random_problem(d, 13, /*symmetric=*/false, 1.0 / 6);
    const Outputs base = run_fast(p);
    for (const KernelPath& path : fast_paths({1, 3})) {
      // Fresh anonymous pages read as zero; each output starts 3 elements into its mapping.
      double* out[4];
      std::size_t count[4];
      for (int k = 0; k < 4; ++k) {
        count[k] = base.out[k].size() + 1024;
        void* m = mmap(nullptr, sizeof(double) * count[k], PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(m, MAP_FAILED);
        out[k] = static_cast<double*>(m) + 3;
      }
      path.call(out[0], out[1], out[2], out[3], p.in[0].data(), p.in[1].data(), p.in[2].data(),
                p.in[3].data(), p.in[4].data(), p.in[5].data(), p.in[6].data(), p.in[7].data(),
                d.N1, d.N2, d.N3, d.N4, d.N5);
      for (int k = 0; k < 4; ++k) {
        const std::vector<double> o(out[k], out[k] + base.out[k].size());
        EXPECT_TRUE(BitwiseEqual(base.out[k], o))
            << "order " << k + 1 << ", N2 " << N2 << ", " << path.name;
        std::vector<double> around(out[k] - 3, out[k]);
        around.insert(around.end(), out[k] + base.out[k].size(), out[k] + count[k] - 3);
        EXPECT_TRUE(BitwiseEqual(around, std::vector<double>(around.size(), 0.0)));
        munmap(out[k] - 3, sizeof(double) * count[k]);
      }
    }
  }
}
#endif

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

namespace varnholt::testing {
namespace {

// The default thread count: one for a call with nothing or little to compute, never more than
// the processors, and more than one where a call has many rows' worth of work.
TEST(FastKernelThreads, DefaultCountFollowsTheWorkOfTheCall) {
  const int processors = fast::default_threads();
  struct Case {
    std::int64_t N1, N2, N3, N4, N5;
    bool small;
  } cases[] = {
      {5, 0, 4, 1, 2, true},     {0, 1, 4, 64, 20, true},
      {4, 0, 4, 0, 20, true},    {1, 0, 4, 64, -3, true},
      {-2, 1, 4, 256, 24, true}, {3, 0, 1, 16, 2, true},
      {1, 0, 1, 64, 20, true},   {1, 0, 2, 64, 20, true},  // no tables of order four to share
      {1, 0, 4, 256, 20, false}, {10, 0, 4, 64, 16, false},
      {1, 1, 4, 256, 24, false}, {INT64_MAX, 1, 4, INT64_MAX, INT64_MAX, false},
  };
  for (const Case& c : cases) {
    const int t = fast::default_threads(c.N1, c.N2, c.N3, c.N4, c.N5);
    EXPECT_GE(t, 1);
    EXPECT_LE(t, processors);
    if (c.small) {
      EXPECT_EQ(t, 1) << c.N1 << " " << c.N4 << " " << c.N5;
    } else if (processors > 1) {
      EXPECT_GT(t, 1) << c.N1 << " " << c.N4 << " " << c.N5;
    }
  }
}

// The processors the process may use: those of its affinity mask, at most as many as its
// cgroups' CPU quota allows (read here through the system's files, as the library does).
int usable_processors_here() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  const int mask = CPU_COUNT(&set);
  const int quota = system::cgroup_cpu_limit([](const std::string& path) {
    std::ifstream in(path);
    std::optional<std::string> text;
    if (in) text = std::string(std::istreambuf_iterator<char>(in), {});
    return text;
  });
  return quota > 0 && quota < mask ? quota : mask;
}

// The processor count follows its rule, and a call whose steps dwarf every cost of a thread takes
// nearly all of them: the model keeps the smallest count within 5% of the best, so at least
// processors / 1.05. A count that fell to half would show here.
TEST(FastKernelThreads, DefaultCountIsTheProcessorsForAVastCall) {
  const int usable = usable_processors_here();
  ASSERT_GT(usable, 0) << "the affinity mask cannot be read";
  const int processors = fast::default_threads();
  EXPECT_EQ(processors, usable);
  for (std::int64_t N4 : {std::int64_t{4096}, std::int64_t{1} << 20}) {
    const int t = fast::default_threads(1000000, 0, 4, N4, 16);
    EXPECT_LE(t, processors) << N4;
    EXPECT_GE(t, processors / 1.05) << N4;
  }
}

}  // namespace
}  // namespace varnholt::testing

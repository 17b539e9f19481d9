// The series kernel: against the long-double reference at every order up to twelve, against the
// fast method at orders one to four, its layouts against each other, and its bits on every
// instruction-set path and thread count against recorded hashes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel_common/propagation_problem.hpp"
#include "kernel_series/driver.hpp"
#include "tests/series/series_reference.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/kernel_paths.hpp"
#include "varnholt/max_order.hpp"
#include "varnholt/propagate.hpp"

namespace varnholt::testing {
namespace {

// A value in [-scale, scale) for element e of array `which` of a case.
double value(std::uint64_t seed, int which, std::int64_t e, double scale) {
  const std::uint64_t h =
      mix(mix(seed * 64 + static_cast<std::uint64_t>(which)) + static_cast<std::uint64_t>(e));
  return (static_cast<double>(h >> 11) * 0x1p-52 - 1.0) * scale;
}

// Packed arrays of a call: F [rows, P_k], G [n, P_k]; the map contracts (its first derivatives
// within 0.7 / n), so that the steps stay of order one.
struct Arrays {
  std::int64_t rows, n;
  int K;
  PackedArrays F, G;
  std::vector<std::vector<std::int64_t>> F_dims, G_dims;
};

Arrays arrays(std::int64_t rows, std::int64_t n, int K, std::uint64_t seed) {
  Arrays a{rows, n, K, {}, {}, {}, {}};
  for (int k = 1; k <= K; ++k) {
    const std::int64_t P = sorted_tuple_count(n, k);
    std::vector<double> f(static_cast<std::size_t>(rows * P)), g(static_cast<std::size_t>(n * P));
    for (std::size_t e = 0; e < f.size(); ++e)
      f[e] = value(seed, 2 * k, static_cast<std::int64_t>(e), 1.0);
    const double scale = (k == 1 ? 0.7 : 0.4) / static_cast<double>(n);
    for (std::size_t e = 0; e < g.size(); ++e)
      g[e] = value(seed, 2 * k + 1, static_cast<std::int64_t>(e), scale);
    a.F.push_back(f);
    a.G.push_back(g);
    a.F_dims.push_back({rows, k == 1 ? n : P});
    a.G_dims.push_back({n, k == 1 ? n : P});
  }
  return a;
}

std::vector<ArrayView> views(const PackedArrays& A, const std::vector<std::vector<std::int64_t>>& d) {
  std::vector<ArrayView> v;
  for (std::size_t k = 0; k < A.size(); ++k)
    v.push_back({A[k].data(), d[k].data(), 2});
  return v;
}

PropagateResult run_series(const Arrays& a, const std::vector<std::int64_t>& keep,
                           Layout layout = Layout::packed, int threads = 1) {
  PropagateOptions o;
  o.method = Method::series;
  o.keep = keep;
  o.layout = layout;
  o.threads = threads;
  return propagate(views(a.F, a.F_dims), views(a.G, a.G_dims), keep.back(), o);
}

// Every order up to twelve with two variables, and more variables at lower orders; 11 rows: a
// full block of eight and a partial one. Each element within 1e-13 of the reference, relative
// to the largest of its order and slot.
TEST(SeriesKernel, MatchesTheReferenceAtEveryOrder) {
  struct Size {
    std::int64_t n;
    int K;
  };
  std::vector<Size> sizes = {{1, 12}, {3, 6}, {3, 8}, {4, 5}, {5, 3}};
  for (int K = 1; K <= kMaxOrder; ++K)
    sizes.push_back({2, K});
  for (const Size& s : sizes) {
    SCOPED_TRACE(::testing::Message() << "n " << s.n << ", order " << s.K);
    const std::int64_t rows = 11;
    const Arrays a = arrays(rows, s.n, s.K, static_cast<std::uint64_t>(s.n * 100 + s.K));
    const PropagateResult r = run_series(a, {1, 2});
    const std::vector<PackedResult> want = reference_steps(a.F, a.G, rows, s.n, s.K, 2);
    for (int k = 1; k <= s.K; ++k)
      for (std::int64_t v = 0; v < 2; ++v) {
        const std::vector<long double>& w = want[v][k - 1];
        long double largest = 0;
        for (long double x : w)
          largest = std::max(largest, std::fabs(x));
        const std::int64_t P = sorted_tuple_count(s.n, k);
        for (std::int64_t c = 0; c < P; ++c)
          for (std::int64_t t = 0; t < rows; ++t) {
            const double got = r.D[k - 1][t + v * rows + c * rows * 2];
            const long double ref = w[t + c * rows];
            ASSERT_LE(std::fabs(got - ref), 1e-13L * largest)
                << "order " << k << ", slot " << v << ", row " << t << ", column " << c;
          }
      }
  }
}

// Orders one to four: the same derivatives as the fast method, to rounding, in both layouts.
TEST(SeriesKernel, AgreesWithTheFastMethodAtOrdersOneToFour) {
  for (int K = 1; K <= 4; ++K)
    for (Layout layout : {Layout::packed, Layout::full}) {
      SCOPED_TRACE(::testing::Message() << "order " << K);
      const Arrays a = arrays(13, 5, K, 40 + K);
      PropagateOptions o;
      o.method = Method::fast;
      o.keep = {0, 1, 3};
      o.layout = layout;
      const PropagateResult fast = propagate(views(a.F, a.F_dims), views(a.G, a.G_dims), 3, o);
      o.method = Method::series;
      const PropagateResult series = propagate(views(a.F, a.F_dims), views(a.G, a.G_dims), 3, o);
      for (int k = 0; k < K; ++k) {
        ASSERT_EQ(series.dims[k], fast.dims[k]);
        double largest = 0;
        for (double x : fast.D[k])
          largest = std::max(largest, std::fabs(x));
        for (std::size_t e = 0; e < fast.D[k].size(); ++e)
          ASSERT_NEAR(series.D[k][e], fast.D[k][e], 1e-13 * largest) << "order " << k + 1;
      }
    }
}

// The full layout holds every arrangement of a tuple's column, bit for bit; full inputs are
// read at their sorted arrangement, so a symmetric full array gives the packed array's bits.
TEST(SeriesKernel, FullAndPackedLayoutsHoldTheSameBits) {
  const std::int64_t n = 3, rows = 9;
  const int K = 5;
  const Arrays a = arrays(rows, n, K, 7);
  const PropagateResult packed = run_series(a, {2});
  Arrays full = a;
  for (int k = 2; k <= K; ++k) {
    for (int side = 0; side < 2; ++side) {
      const std::int64_t lead = side == 0 ? rows : n;
      std::vector<double>& A = side == 0 ? full.F[k - 1] : full.G[k - 1];
      std::vector<double> unpacked(static_cast<std::size_t>(lead * std::pow(n, k)));
      unpack_symmetric(A.data(), lead, n, k, unpacked.data());
      A = unpacked;
      (side == 0 ? full.F_dims : full.G_dims)[k - 1] = {lead, static_cast<std::int64_t>(
                                                                  std::pow(n, k))};
    }
  }
  const PropagateResult from_full = run_series(full, {2}, Layout::full);
  for (int k = 1; k <= K; ++k) {
    std::vector<double> expanded(from_full.D[k - 1].size());
    unpack_symmetric(packed.D[k - 1].data(), rows, n, k, expanded.data());
    EXPECT_EQ(from_full.D[k - 1], expanded) << "order " << k;
  }
}

// Calls beyond memory are refused by the plan, before any data is read (these views have none
// behind their extents): full outputs at order twelve, whose message gives the packed size, and
// the series method's tables at N5 = 16, order twelve (84 GB).
TEST(SeriesKernel, CallsBeyondMemoryAreRefusedBeforeAnything) {
  const struct {
    std::int64_t rows, n;
    Layout layout;
    const char* text;
  } cases[] = {
      {4, 6, Layout::full, "In the packed layout ('Layout', 'packed': one column per sorted "
                           "index tuple) they take "},
      {1, 16, Layout::packed, "Not enough memory for the series method at order 12 with N5 = 16"},
  };
  const double none = 0;
  for (const auto& c : cases) {
    std::vector<std::vector<std::int64_t>> dims;
    for (int k = 1; k <= kMaxOrder; ++k) {
      dims.push_back({c.rows, k == 1 ? c.n : sorted_tuple_count(c.n, k)});
      dims.push_back({c.n, k == 1 ? c.n : sorted_tuple_count(c.n, k)});
    }
    std::vector<ArrayView> F, G;
    for (int k = 0; k < kMaxOrder; ++k) {
      F.push_back({&none, dims[2 * k].data(), 2});
      G.push_back({&none, dims[2 * k + 1].data(), 2});
    }
    PropagateOptions o;
    o.layout = c.layout;
    try {
      propagate(F, G, 1, o);
      ADD_FAILURE() << c.text << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.id(), "varnholt:propagate:outOfMemory");
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
  }
}

struct GoldenCase {
  std::int64_t rows, n;
  int K, steps;
  const char* bits;  // one hash over the last step's arrays of every order, packed
};

// Partial and several row blocks, every order's tables, steps that feed the next; recorded from
// the kernel with its products in the order of the children's coefficients.
const GoldenCase kGolden[] = {
    {19, 3, 7, 2, "213acc533cf59cab"},
    {9, 2, 12, 1, "ad29f8b1c3853824"},
    {17, 6, 4, 3, "c6e506a727008db6"},
    {64, 4, 6, 2, "d5687a6ed06f7556"},
    {5, 10, 5, 1, "3db7146a186e82a6"},
    {9, 26, 3, 2, "37ac8d317cb176a0"},  // more children than are held in registers
};

TEST(SeriesKernel, OutputBitsUnchangedForEveryPathAndThreadCount) {
  for (const GoldenCase& g : kGolden) {
    const Arrays a = arrays(g.rows, g.n, g.K, static_cast<std::uint64_t>(g.n * 1000 + g.K));
    std::vector<std::vector<double>> out(static_cast<std::size_t>(g.K));
    for (Isa isa : isas_here(Isa::avx512))
      for (int threads : {1, 2, 3, 8}) {
        PropagationProblem p;
        p.frame = CallFrame{g.rows, g.n, 1, 0, g.K};
        const std::int64_t keep[1] = {g.steps};
        for (int k = 1; k <= g.K; ++k) {
          out[k - 1].assign(static_cast<std::size_t>(g.rows * sorted_tuple_count(g.n, k)), 0.0);
          p.in[k - 1] = a.F[k - 1].data();
          p.transition[k - 1] = a.G[k - 1].data();
          p.in_packed[k - 1] = p.transition_packed[k - 1] = true;
          p.out[k - 1] = out[k - 1].data();
        }
        p.out_packed = true;
        p.keep = keep;
        p.runs = g.steps;
        p.options = KernelOptions{isa, Route::by_size, 0};
        p.context = call_context(isa, threads);
        series::run(p);
        std::vector<double> all;
        for (const auto& o : out)
          all.insert(all.end(), o.begin(), o.end());
        EXPECT_EQ(fnv1a(all), g.bits) << "rows " << g.rows << ", n " << g.n << ", order " << g.K
                                      << ", " << threads << " threads, " << isa_name(isa);
      }
  }
}

}  // namespace
}  // namespace varnholt::testing

// The call by name through the C++ interface: kept slots bit for bit against the thirteen-input
// kernels in both layouts, the fast method against the exact ones, the layout conversions, shape
// errors raised before anything is allocated, and progress reports that change no bit.
#include "varnholt/propagate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "compute/thread_count.hpp"
#include "engine/propagate_call.hpp"
#include "kernel_common/threads.hpp"
#include "kernel_fast/driver.hpp"
#include "tests/propagate/allocation_count.hpp"
#include "tests/support/fixtures.hpp"
#include "varnholt/fast_kernel.hpp"
#include "varnholt/interrupt.hpp"

namespace varnholt::testing {
namespace {

// The arrays of a problem as the caller holds them, full or packed, with their extents.
struct Held {
  std::vector<double> data[2][4];  // [F or G][order - 1]
  std::vector<std::int64_t> dims[2][4];
  std::vector<ArrayView> F, G;
};

Held hold(const Problem& p, int order, bool packed) {
  Held h;
  const std::int64_t n = p.d.vars();
  for (int side = 0; side < 2; ++side)
    for (int k = 1; k <= order; ++k) {
      const std::vector<double>& full = p.in[side * 4 + k - 1];
      const std::int64_t rows = side == 0 ? p.d.rows() : n;
      std::vector<double>& d = h.data[side][k - 1];
      if (packed && k >= 2) {
        d.resize(static_cast<std::size_t>(rows * sorted_tuple_count(n, k)));
        pack_symmetric(full.data(), rows, n, k, d.data(), false);  // the sorted arrangements
        h.dims[side][k - 1] = {rows, sorted_tuple_count(n, k)};
      } else {
        d = full;
        h.dims[side][k - 1] = {rows, power(n, k)};
      }
    }
  for (int k = 0; k < order; ++k) {
    h.F.push_back({h.data[0][k].data(), h.dims[0][k].data(), 2});
    h.G.push_back({h.data[1][k].data(), h.dims[1][k].data(), 2});
  }
  return h;
}

// Slot v of OUTk [N4, slots, n^k] as [N4, n^k].
std::vector<double> slot_of(const std::vector<double>& out, std::int64_t rows, std::int64_t slots,
                            std::int64_t columns, std::int64_t v) {
  std::vector<double> s(static_cast<std::size_t>(rows * columns));
  for (std::int64_t c = 0; c < columns; ++c)
    for (std::int64_t t = 0; t < rows; ++t)
      s[t + c * rows] = out[t + v * rows + c * rows * slots];
  return s;
}

std::vector<double> packed(const std::vector<double>& full, std::int64_t rows, std::int64_t n,
                           int k) {
  std::vector<double> p(static_cast<std::size_t>(rows * sorted_tuple_count(n, k)));
  pack_symmetric(full.data(), rows, n, k, p.data(), false);  // the sorted arrangements
  return p;
}

// Every kept slot of r equals the thirteen-input slot after keep[m] steps (slot 1 the given
// arrays), converted to r's layout.
void expect_kept_slots(const PropagateResult& r, const Outputs& ref, const Dims& d, int order,
                       const std::vector<std::int64_t>& keep, Layout layout) {
  const std::int64_t n = d.vars(), rows = d.rows(), slots = static_cast<std::int64_t>(keep.size());
  for (int k = 1; k <= order; ++k)
    for (std::int64_t m = 0; m < slots; ++m) {
      std::vector<double> want = slot_of(ref.out[k - 1], rows, d.slots(), power(n, k), keep[m]);
      if (layout == Layout::packed) want = packed(want, rows, n, k);
      const std::int64_t columns =
          static_cast<std::int64_t>(want.size()) / std::max<std::int64_t>(rows, 1);
      EXPECT_TRUE(BitwiseEqual(slot_of(r.D[k - 1], rows, slots, columns, m), want))
          << "order " << k << ", slot " << m << " (after " << keep[m] << " steps)";
    }
}

std::int64_t g_threads = 1;

void fast_thirteen(double* O1, double* O2, double* O3, double* O4, const double* I1,
                   const double* I2, const double* I3, const double* I4, const double* I5,
                   const double* I6, const double* I7, const double* I8, const std::int64_t& N1,
                   const std::int64_t& N2, const std::int64_t& N3, const std::int64_t& N4,
                   const std::int64_t& N5) {
  fast::run(thirteen_input_problem(O1, O2, O3, O4, I1, I2, I3, I4, I5, I6, I7, I8, N1, N2, N3, N4,
                                   N5, default_options(), static_cast<int>(g_threads)));
}

struct SlotCase {
  std::int64_t N4, N5;
  int order;
  std::int64_t steps;
  std::vector<std::int64_t> keep;
};

// The exact methods run the small cases in one kernel call and the last, whose slots of all
// steps take more than a MiB, in one call per step.
const SlotCase kSlotCases[] = {
    {1, 1, 4, 2, {2, 0, 1}}, {3, 2, 4, 3, {3, 1}}, {2, 3, 3, 4, {0, 4, 4, 2}},
    {9, 2, 2, 1, {1}},       {5, 4, 4, 2, {2}},    {19, 3, 4, 3, {3, 0, 1, 3}},
    {240, 4, 4, 3, {3, 1}},
};

// A fault in chaining single steps, in the kept-slot bookkeeping or in a layout conversion shows
// as a slot that differs from the library's. Full inputs are not symmetric, so an exact method
// that read a wrong arrangement would show too; packed inputs stand for symmetric ones.
TEST(Propagate, KeptSlotsMatchTheThirteenInputCallBitForBit) {
  struct MethodCase {
    Method method;
    MomentKernelFn* kernel;
    std::int64_t threads;
  };
  const MethodCase methods[] = {{Method::current, &current::MOMENTKERNEL, 1},
                                {Method::legacy, &legacy::MOMENTKERNEL, 1},
                                {Method::fast, &fast_thirteen, 1},
                                {Method::fast, &fast_thirteen, 3}};
  for (const SlotCase& sc : kSlotCases)
    for (const MethodCase& mc : methods)
      for (bool packed_in : {false, true}) {
        // The fast method reads sorted arrangements only: it meets symmetric inputs here.
        const bool symmetric = packed_in || mc.method == Method::fast;
        const Dims d{sc.steps, 1, sc.order, sc.N4, sc.N5};
        const Problem p = random_problem(d, 7 + sc.N4, symmetric, 0.5 / sc.N5);
        g_threads = mc.threads;
        const Outputs ref = run_kernel(mc.kernel, p);
        const Held h = hold(p, sc.order, packed_in);
        for (Layout layout : {Layout::full, Layout::packed}) {
          SCOPED_TRACE(::testing::Message()
                       << "N4 " << sc.N4 << " N5 " << sc.N5 << " method "
                       << static_cast<int>(mc.method) << " threads " << mc.threads
                       << (packed_in ? " packed in" : " full in")
                       << (layout == Layout::packed ? ", packed out" : ", full out"));
          PropagateOptions o;
          o.keep.assign(sc.keep.begin(), sc.keep.end());
          o.layout = layout;
          o.method = mc.method;
          o.threads = static_cast<int>(mc.threads);
          o.check_symmetry = false;  // the full inputs of the exact methods are not symmetric
          expect_kept_slots(propagate(h.F, h.G, sc.steps, o), ref, d, sc.order, sc.keep, layout);
        }
      }
}

double norm(const std::vector<double>& a) {
  double s = 0;
  for (double x : a)
    s += x * x;
  return std::sqrt(s);
}

// The fast method computes the same derivative arrays with its own rounding.
TEST(Propagate, FastAgreesWithTheExactMethodsToRounding) {
  const Dims d{3, 1, 4, 6, 4};
  const Problem p = random_problem(d, 11, true, 0.2);
  const Held h = hold(p, 4, false);
  for (Layout layout : {Layout::full, Layout::packed}) {
    PropagateOptions o;
    o.keep = {1, 3};
    o.layout = layout;
    const PropagateResult fast = propagate(h.F, h.G, 3, o);
    for (Method m : {Method::current, Method::legacy}) {
      o.method = m;
      const PropagateResult exact = propagate(h.F, h.G, 3, o);
      for (int k = 0; k < 4; ++k) {
        std::vector<double> diff(exact.D[k].size());
        for (std::size_t i = 0; i < diff.size(); ++i)
          diff[i] = fast.D[k][i] - exact.D[k][i];
        EXPECT_LE(norm(diff), 1e-12 * norm(exact.D[k])) << "order " << k + 1;
      }
    }
  }
}

// Fewer outputs compute fewer orders, with the bits of the call that computes them all.
TEST(Propagate, FewerOutputsComputeFewerOrdersWithTheSameBits) {
  const Dims d{2, 1, 4, 5, 3};
  const Problem p = random_problem(d, 3, true, 0.3);
  const Held h = hold(p, 4, true);
  for (Method m : {Method::fast, Method::current, Method::legacy}) {
    PropagateOptions o;
    o.method = m;
    const PropagateResult all = propagate(h.F, h.G, 2, o);
    const PropagateResult two = propagate(h.F, h.G, 2, o, 2);
    EXPECT_TRUE(BitwiseEqual(two.D[0], all.D[0]));
    EXPECT_TRUE(BitwiseEqual(two.D[1], all.D[1]));
    EXPECT_TRUE(two.D[2].empty() && two.D[3].empty());
    EXPECT_EQ(two.dims[1], (std::vector<std::int64_t>{5, 1, 3, 3}));
  }
}

TEST(Propagate, TuplesAreSortedAndLexicographicFirstIndexSlowest) {
  for (std::int64_t n : {1, 2, 5})
    for (int k = 1; k <= 4; ++k) {
      const std::int64_t count = sorted_tuple_count(n, k);
      std::vector<double> T(static_cast<std::size_t>(count * k));
      sorted_tuples(n, k, T.data());
      std::vector<std::vector<double>> rows(static_cast<std::size_t>(count));
      for (std::int64_t r = 0; r < count; ++r)
        for (int m = 0; m < k; ++m)
          rows[r].push_back(T[r + m * count]);
      for (std::int64_t r = 0; r < count; ++r) {
        EXPECT_TRUE(std::is_sorted(rows[r].begin(), rows[r].end()));
        EXPECT_GE(rows[r].front(), 1);
        EXPECT_LE(rows[r].back(), n);
        if (r > 0) {
          EXPECT_LT(rows[r - 1], rows[r]);
        }
      }
    }
  EXPECT_EQ(sorted_tuple_count(40, 4), 123410);
}

TEST(Propagate, PackAndUnpackRoundTripsAreExact) {
  const std::int64_t rows = 3, n = 4;
  for (int k = 1; k <= 4; ++k) {
    const std::int64_t C = sorted_tuple_count(n, k), N = power(n, k);
    std::vector<double> P(static_cast<std::size_t>(rows * C)),
        A(static_cast<std::size_t>(rows * N));
    for (std::size_t i = 0; i < P.size(); ++i)
      P[i] = 0.5 + static_cast<double>(i);
    unpack_symmetric(P.data(), rows, n, k, A.data());
    std::vector<double> back(P.size());
    pack_symmetric(A.data(), rows, n, k, back.data());
    EXPECT_TRUE(BitwiseEqual(back, P)) << "order " << k;
    // Every column of A is some column of P: no arrangement left unfilled.
    for (double x : A)
      EXPECT_GE(x, 0.5);
    std::vector<double> again(A.size());
    unpack_symmetric(back.data(), rows, n, k, again.data());
    EXPECT_TRUE(BitwiseEqual(again, A));
  }
}

struct BadShape {
  const char* what;
  std::function<void(Held&, std::vector<std::int64_t>&)> change;  // may set extents
  const char* id;
  const char* text;
};

// Each bad call names the role and both shapes, allocates nothing before it is refused, and
// leaves every input as it was.
TEST(Propagate, ShapeErrorsNameTheRoleAndAllocateNothing) {
  const Dims d{1, 0, 3, 2, 3};
  const Problem p = random_problem(d, 5, true);
  const BadShape cases[] = {
      {"transposed F1",
       [](Held& h, std::vector<std::int64_t>& e) {
         e = {3, 2};
         h.F[0].dims = e.data();
       },
       "varnholt:propagate:shape",
       "F{1} (the rows' first derivatives) must be [3, 3]; it is [3, 2]."},
      {"G1 not square",
       [](Held& h, std::vector<std::int64_t>& e) {
         e = {3, 2};
         h.G[0].dims = e.data();
       },
       "varnholt:propagate:shape", "G{1} (the map's first derivatives) must be square"},
      {"F2 one column short",
       [](Held& h, std::vector<std::int64_t>& e) {
         e = {2, 8};
         h.F[1].dims = e.data();
       },
       "varnholt:propagate:shape",
       "F{2} (the rows' order-2 derivatives) must be [2, 9] or [2, 3, 3] (full) or [2, 6] "
       "(packed); it is [2, 8]."},
      {"G3 with a wrong trailing extent",
       [](Held& h, std::vector<std::int64_t>& e) {
         e = {3, 3, 3, 2};
         h.G[2].dims = e.data();
         h.G[2].ndims = 4;
       },
       "varnholt:propagate:shape",
       "G{3} (the map's order-3 derivatives) must be [3, 27] or [3, 3, 3, 3] (full) or [3, 10] "
       "(packed); it is [3, 3, 3, 2]."},
      {"F3 with rows of G",
       [](Held& h, std::vector<std::int64_t>& e) {
         e = {3, 27};
         h.F[2].dims = e.data();
       },
       "varnholt:propagate:shape", "F{3} (the rows' order-3 derivatives) must be [2, 27]"},
      {"F1 a column where a row fits",
       [](Held& h, std::vector<std::int64_t>& e) {
         e = {3, 1};
         h.F[0].dims = e.data();
       },
       "varnholt:propagate:shape",
       "must be [3, 3]; it is [3, 1]. Its transpose, [1, 3], would fit: one row per function."},
      {"G2 transposed",
       [](Held& h, std::vector<std::int64_t>& e) {
         e = {9, 3};
         h.G[1].dims = e.data();
       },
       "varnholt:propagate:shape",
       "it is [9, 3]. Its transpose, [3, 9], would fit: one row per component of the map."},
      {"G shorter than F", [](Held& h, std::vector<std::int64_t>&) { h.G.pop_back(); },
       "varnholt:propagate:arrayCount", "F holds 3, G 2."},
  };
  for (const BadShape& b : cases) {
    Held h = hold(p, 3, false);
    const Held before = hold(p, 3, false);
    std::vector<std::int64_t> extents;
    b.change(h, extents);

    engine::PropagateCall c;
    c.F = h.F.data();
    c.F_count = static_cast<int>(h.F.size());
    c.G = h.G.data();
    c.G_count = static_cast<int>(h.G.size());
    c.steps = 2;
    engine::PropagatePlan plan;
    engine::CallError err;
    start_counting_allocations();
    const bool ok = engine::plan_propagate(c, plan, err);
    EXPECT_EQ(stop_counting_allocations(), 0) << b.what;
    EXPECT_FALSE(ok) << b.what;

    try {
      propagate(h.F, h.G, 2);
      ADD_FAILURE() << b.what << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.id(), b.id) << b.what;
      EXPECT_NE(std::string(e.what()).find(b.text), std::string::npos)
          << b.what << ": " << e.what();
    }
    for (int s = 0; s < 2; ++s)
      for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(BitwiseEqual(h.data[s][k], before.data[s][k]));
  }
}

// A C++ caller's views are checked before any extent is trusted or any element read: no data,
// no extents, negative extents and more elements than an address range holds are errors, not a
// crash, a length_error or an overflow in the shape arithmetic.
TEST(Propagate, ViewsWithoutDataOrWithImpossibleExtentsAreRefused) {
  const double x[4] = {0.5, 0.25, -0.125, 0.75};
  static const std::int64_t one[2] = {1, 2}, square[2] = {2, 2}, negative[2] = {2, -2},
                            beyond[2] = {std::int64_t{1} << 40, std::int64_t{1} << 40};
  struct BadView {
    const char* what;
    ArrayView F1, G1;
    const char* id;
    const char* text;
  };
  const BadView cases[] = {
      {"default views", {}, {}, "varnholt:propagate:inputType", "F{1} has no data"},
      {"no data for G1", {x, one, 2}, {nullptr, square, 2}, "varnholt:propagate:inputType",
       "G{1} has no data: a null pointer for 4 elements."},
      {"extents missing", {x, nullptr, 2}, {x, square, 2}, "varnholt:propagate:inputType",
       "F{1} has no extents"},
      {"negative count of extents", {x, one, -1}, {x, square, 2}, "varnholt:propagate:inputType",
       "F{1} has no extents"},
      {"negative extent", {x, one, 2}, {x, negative, 2}, "varnholt:propagate:shape",
       "G{1} has a negative extent: -2 in dimension 2."},
      {"N5 = 2^40", {x, one, 2}, {x, beyond, 2}, "varnholt:propagate:shape",
       "G{1} has more elements than an address range holds."},
  };
  for (const BadView& b : cases) {
    try {
      propagate({b.F1}, {b.G1}, 1);
      ADD_FAILURE() << b.what << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.id(), b.id) << b.what;
      EXPECT_NE(std::string(e.what()).find(b.text), std::string::npos)
          << b.what << ": " << e.what();
    }
  }
}

// The layout conversions refuse what has no layout instead of leaving their output unwritten.
TEST(Propagate, LayoutConversionsRefuseBadArguments) {
  double A[16] = {}, P[16] = {};
  struct Bad {
    std::int64_t rows, n;
    int k;
    double *from, *to;
    const char* id;
  };
  const Bad cases[] = {{1, 2, 13, A, P, "varnholt:layout:order"},
                       {1, 2, 0, A, P, "varnholt:layout:order"},
                       {-1, 2, 2, A, P, "varnholt:layout:size"},
                       {1, -2, 2, A, P, "varnholt:layout:size"},
                       {2, 2, 2, nullptr, P, "varnholt:layout:inputType"},
                       {2, 2, 2, A, nullptr, "varnholt:layout:inputType"},
                       {std::int64_t{1} << 40, 1024, 4, A, P, "varnholt:layout:size"},
                       {1, std::int64_t{1} << 31, 2, A, P, "varnholt:layout:size"}};
  for (const Bad& b : cases)
    for (int which = 0; which < 2; ++which) {
      try {
        if (which == 0)
          pack_symmetric(b.from, b.rows, b.n, b.k, b.to);
        else
          unpack_symmetric(b.from, b.rows, b.n, b.k, b.to);
        ADD_FAILURE() << b.id << ": no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.id(), b.id) << e.what();
      }
    }
}

// A conversion of a large array lasts seconds: each polls the host, so Ctrl-C stops it.
TEST(Propagate, LayoutConversionsPollForAnInterrupt) {
  struct Interrupted {};
  const InterruptPollScope stop([] { throw Interrupted{}; });
  const std::int64_t n = 20, rows = 2;
  std::vector<double> A(static_cast<std::size_t>(rows * power(n, 4))),
      P(static_cast<std::size_t>(rows * sorted_tuple_count(n, 4)));
  EXPECT_THROW(pack_symmetric(A.data(), rows, n, 4, P.data()), Interrupted);
  EXPECT_THROW(unpack_symmetric(P.data(), rows, n, 4, A.data()), Interrupted);
  EXPECT_THROW(sorted_tuples(n, 4, A.data()), Interrupted);
}

// Few tuples of many rows: the copies themselves poll, every few tens of megabytes.
TEST(Propagate, LayoutConversionsPollWithinALongCopy) {
  struct Interrupted {};
  static int polls;
  polls = 0;
  const InterruptPollScope stop_at_second([] {
    if (++polls == 2) throw Interrupted{};
  });
  const std::int64_t rows = 5'000'000;
  std::vector<double> A(static_cast<std::size_t>(rows)), P(A.size());
  EXPECT_THROW(pack_symmetric(A.data(), rows, 1, 1, P.data()), Interrupted);
  polls = 0;
  EXPECT_THROW(unpack_symmetric(P.data(), rows, 1, 1, A.data()), Interrupted);
}

// Counts beyond the 64-bit range saturate, however close n is to its top.
TEST(Propagate, SortedTupleCountSaturates) {
  for (const std::int64_t n : {INT64_MAX, INT64_MAX - 1, std::int64_t{1} << 62})
    for (int k = 2; k <= 4; ++k)
      EXPECT_EQ(sorted_tuple_count(n, k), INT64_MAX) << n << " " << k;
  EXPECT_EQ(sorted_tuple_count(INT64_MAX, 1), INT64_MAX);
  EXPECT_EQ(sorted_tuple_count(std::int64_t{3037000499}, 2), std::int64_t{4611686016981624750});
}

// The rule every call's threads follow: a count from 1 on runs that many, kMaxThreads at most,
// whatever the processors; below 1 (or NaN) names none and runs the call's own choice, from 1 to
// the processors this process may use.
TEST(Propagate, ThreadCountsFollowOneRule) {
  const int most = compute::most_threads();
  struct Case {
    double named;
    int choice, runs;
  };
  const Case cases[] = {{-3, 1, 1},         {0, most + 7, most}, {NAN, 0, 1},
                        {1, most, 1},       {256, 5, 256},       {257, 5, 256},
                        {1e300, 5, 256},    {0, -4, 1},          {0, most, most}};
  for (const Case& c : cases)
    EXPECT_EQ(compute::call_threads(named_threads(c.named), [&](int) { return c.choice; }), c.runs)
        << "named " << c.named << ", choice " << c.choice;
  EXPECT_LE(most, system::usable_processors());
  EXPECT_EQ(kMaxThreads, 256);  // the count the README and the help texts state
}

// A layout or method that is none of the named ones, and threads for an exact method, are
// refused rather than run as something else.
TEST(Propagate, ChoicesOutsideTheirNamesAreRefused) {
  const Dims d{1, 0, 2, 2, 2};
  const Held h = hold(random_problem(d, 5, true), 2, false);
  struct Bad {
    const char* what;
    std::function<void(PropagateOptions&)> change;
    const char* text;
  };
  const Bad cases[] = {
      {"Layout(7)", [](PropagateOptions& o) { o.layout = static_cast<Layout>(7); },
       "Layout must be full or packed; it is 7."},
      {"Method(7)", [](PropagateOptions& o) { o.method = static_cast<Method>(7); },
       "Method must be fast, current, legacy or series; it is 7."},
      {"threads for legacy",
       [](PropagateOptions& o) {
         o.method = Method::legacy;
         o.threads = 4;
       },
       "the legacy method runs on one thread"},
  };
  for (const Bad& b : cases) {
    PropagateOptions o;
    b.change(o);
    try {
      propagate(h.F, h.G, 1, o);
      ADD_FAILURE() << b.what << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.id(), std::string("varnholt:propagate:optionValue")) << b.what;
      EXPECT_NE(std::string(e.what()).find(b.text), std::string::npos) << e.what();
    }
  }
}

TEST(Propagate, StepsKeepAndOrderErrors) {
  const Dims d{1, 0, 2, 2, 2};
  const Held h = hold(random_problem(d, 5, true), 2, false);
  struct Bad {
    std::int64_t steps;
    std::vector<std::int64_t> keep;
    int order, outputs;
    const char* id;
  };
  const Bad cases[] = {{-1, {}, 0, 0, "varnholt:propagate:steps"},
                       {2, {1, 3}, 0, 0, "varnholt:propagate:keep"},
                       {2, {-1}, 0, 0, "varnholt:propagate:keep"},
                       {2, {}, 3, 0, "varnholt:propagate:order"},
                       {2, {}, 1, 2, "varnholt:propagate:nOutput"},
                       {2, {}, 0, -1, "varnholt:propagate:nOutput"}};
  for (const Bad& b : cases) {
    PropagateOptions o;
    for (std::int64_t v : b.keep)
      o.keep.push_back(v);
    o.order = b.order;
    try {
      propagate(h.F, h.G, b.steps, o, b.outputs);
      ADD_FAILURE() << b.id << ": no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.id(), b.id) << e.what();
    }
  }
}

// The three methods compute orders one to four: order five is refused by name, and five arrays
// given with four computed (Order or four outputs) give the bits of the four arrays alone.
TEST(Propagate, TheFourthOrderMethodsRefuseOrderFiveAndTruncateToFour) {
  const Dims d{1, 0, 4, 2, 2};
  Held h = hold(random_problem(d, 5, true), 4, true);
  const std::int64_t n = d.vars();
  std::vector<double> F5(static_cast<std::size_t>(2 * sorted_tuple_count(n, 5)), 0.25),
      G5(static_cast<std::size_t>(n * sorted_tuple_count(n, 5)), 0.5);
  const std::int64_t f5[2] = {2, sorted_tuple_count(n, 5)}, g5[2] = {n, sorted_tuple_count(n, 5)};
  std::vector<ArrayView> F = h.F, G = h.G;
  F.push_back({F5.data(), f5, 2});
  G.push_back({G5.data(), g5, 2});
  for (Method method : {Method::fast, Method::current, Method::legacy}) {
    PropagateOptions o;
    o.method = method;
    try {
      propagate(F, G, 2, o);
      ADD_FAILURE() << "order five: no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.id(), "varnholt:propagate:order");
      EXPECT_NE(std::string(e.what()).find("computes orders 1 to 4; 5 outputs"),
                std::string::npos)
          << e.what();
    }
    const PropagateResult four = propagate(h.F, h.G, 2, o);
    const PropagateResult by_outputs = propagate(F, G, 2, o, 4);
    o.order = 4;
    const PropagateResult by_order = propagate(F, G, 2, o);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(by_outputs.D[k], four.D[k]) << "order " << k + 1;
      EXPECT_EQ(by_order.D[k], four.D[k]) << "order " << k + 1;
    }
  }
}

// Outputs whose byte count leaves the 64-bit range are refused by the plan, before the arrays'
// data (which these views do not have) is read.
TEST(Propagate, OutputsBeyondTheAddressRangeAreRefused) {
  // F2 packed (2^59 elements) fits the address range; D2 in full layout (2^60) does not.
  const std::int64_t rows = std::int64_t{1} << 36, n = std::int64_t{1} << 12;
  const std::int64_t f1[2] = {rows, n}, g1[2] = {n, n}, f2[2] = {rows, n * (n + 1) / 2},
                     g2[2] = {n, n * n};
  const double none = 0;
  const std::vector<ArrayView> F = {{&none, f1, 2}, {&none, f2, 2}};
  const std::vector<ArrayView> G = {{&none, g1, 2}, {&none, g2, 2}};
  try {
    propagate(F, G, 1);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.id(), "varnholt:propagate:outOfMemory");
    EXPECT_NE(std::string(e.what()).find("D2"), std::string::npos) << e.what();  // D1 fits
  }
  // D1 of 2^41 bytes fits the range but not any memory here: refused before it is allocated.
  const std::int64_t big[2] = {std::int64_t{1} << 37, 16}, g16[2] = {16, 16};
  try {
    propagate({{&none, big, 2}}, {{&none, g16, 2}}, 1);
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.id(), "varnholt:propagate:outOfMemory");
    EXPECT_NE(std::string(e.what()).find("the outputs: D1 take 17592186044416 bytes"),
              std::string::npos)
        << e.what();
  }
}

// Reports come on the calling thread, in order, ending at the total; they change no bit.
TEST(Propagate, ProgressReportsChangeNoBit) {
  const Dims d{4, 1, 4, 17, 3};
  const Held h = hold(random_problem(d, 9, true, 0.3), 4, true);
  for (Method m : {Method::fast, Method::current, Method::series}) {
    std::vector<double> done;
    PropagateOptions o;
    o.method = m;
    o.threads = m == Method::current ? 1 : 3;
    o.keep = {2, 4};
    const PropagateResult quiet = propagate(h.F, h.G, 4, o);
    o.progress = [](void* context, double steps_done, double total) {
      EXPECT_EQ(total, 4);
      static_cast<std::vector<double>*>(context)->push_back(steps_done);
    };
    o.progress_context = &done;
    const PropagateResult reported = propagate(h.F, h.G, 4, o);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(BitwiseEqual(reported.D[k], quiet.D[k]));
    ASSERT_FALSE(done.empty());
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_LE(done.back(), 4);
    if (m == Method::current) {
      EXPECT_EQ(done.back(), 4);
    }
  }
}

}  // namespace
}  // namespace varnholt::testing

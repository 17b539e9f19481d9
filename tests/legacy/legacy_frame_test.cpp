// The legacy kernel's frame: the initial slot, the step range, the order switch, the carry from one
// step to the next, the independence of rows, and a call through the library.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/mex_host.hpp"
#include "tests/support/fixtures.hpp"
#include "varnholt/moment_kernel.hpp"

namespace varnholt::testing {
namespace {

Outputs run(const Problem& p) {
  return run_kernel(&legacy::MOMENTKERNEL, p);
}

std::int64_t size_of(const Dims& d, int k) {
  return d.rows() * d.slots() * power(d, k);
}

constexpr double kMarker = -777.25;  // what an entry holds before the call
constexpr std::int64_t kGuard = 256;

// Runs the kernel on outputs holding kMarker, each followed by a guard of kGuard marker entries,
// so that every write is visible, also one past the end.
Outputs run_marked(const Problem& p) {
  Outputs o;
  double* out[4];
  for (int k = 1; k <= 4; ++k) {
    o.out[k - 1].assign(size_of(p.d, k) + kGuard, kMarker);
    out[k - 1] = o.out[k - 1].data();
  }
  std::vector<double> in[8];
  for (int k = 0; k < 8; ++k) {
    in[k] = p.in[k];
    in[k].reserve(1);
  }
  legacy::MOMENTKERNEL(out[0], out[1], out[2], out[3], in[0].data(), in[1].data(), in[2].data(),
                       in[3].data(), in[4].data(), in[5].data(), in[6].data(), in[7].data(), p.d.N1,
                       p.d.N2, p.d.N3, p.d.N4, p.d.N5);
  return o;
}

// Slot v (zero-based) of OUTk, all rows, as [rows, N5^k].
std::vector<double> slot_of(const Outputs& o, const Dims& d, int k, std::int64_t v) {
  std::vector<double> s;
  for (std::int64_t p = 0; p < power(d, k); ++p)
    for (std::int64_t t = 0; t < d.rows(); ++t)
      s.push_back(o.out[k - 1][t + v * d.rows() + p * d.rows() * d.slots()]);
  return s;
}

std::vector<double> filled(std::size_t n, double x) {
  return std::vector<double>(n, x);
}

// Which orders a call computes, and that slot 1 is the initial arrays when N2 == 1: every entry of
// an order above N3, and every entry past the end, keeps its value from before the call; every
// computed entry is what it is on zero-filled outputs, so nothing builds on earlier content.
TEST(LegacyFrame, OrderSwitchAndInitialSlotLeaveEverythingElseUntouched) {
  struct Case {
    std::int64_t N1, N2, N3;
    int computed;  // highest order computed
  };
  const Case cases[] = {{2, 1, 1, 1}, {2, 1, 0, 1}, {2, 1, -3, 1}, {2, 0, 2, 2},
                        {1, 2, 3, 3}, {2, 1, 4, 4}, {2, 0, 7, 4},  {0, 1, 4, 4}};
  for (const Case& c : cases) {
    const Dims d{c.N1, c.N2, c.N3, 2, 2};
    const Problem p = random_problem(d, 21, false);
    const Outputs o = run_marked(p), zero_filled = run(p);
    const std::int64_t first_step = c.N2 == 1 ? 1 : 0;
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE("N1 " + std::to_string(c.N1) + " N2 " + std::to_string(c.N2) + " N3 " +
                   std::to_string(c.N3) + " OUT" + std::to_string(k));
      const std::size_t n = power(d, k) * d.rows();
      if (c.N2 == 1) {
        EXPECT_TRUE(BitwiseEqual(slot_of(o, d, k, 0), p.in[k - 1]));
      }
      for (std::int64_t v = first_step; v < d.slots(); ++v) {
        const std::vector<double> s = slot_of(o, d, k, v);
        if (k > c.computed) {
          EXPECT_TRUE(BitwiseEqual(s, filled(n, kMarker))) << "slot " << v;
        } else {
          EXPECT_TRUE(BitwiseEqual(s, slot_of(zero_filled, d, k, v))) << "slot " << v;
        }
      }
      const std::vector<double> guard(o.out[k - 1].end() - kGuard, o.out[k - 1].end());
      EXPECT_TRUE(BitwiseEqual(guard, filled(kGuard, kMarker)));
    }
  }
}

// N3 of 0 or below computes what 1 does, 7 what 4 does, on zero-filled outputs.
TEST(LegacyFrame, OrderSwitchSaturates) {
  const std::int64_t pairs[][2] = {{0, 1}, {-5, 1}, {7, 4}, {5, 4}};
  for (const auto& pair : pairs) {
    const Problem a = random_problem({2, 1, pair[0], 2, 2}, 22, false);
    const Problem b = random_problem({2, 1, pair[1], 2, 2}, 22, false);
    const Outputs oa = run(a), ob = run(b);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(BitwiseEqual(oa.out[k], ob.out[k])) << "N3 " << pair[0] << " OUT" << k + 1;
  }
}

// Calls that write nothing at all: no slot, no row, no variable.
TEST(LegacyFrame, EmptyExtentsWriteNothing) {
  const Dims cases[] = {{-1, 1, 4, 2, 2}, {0, 0, 4, 2, 2}, {2, 1, 4, 0, 2},
                        {2, 1, 4, -3, 2}, {2, 1, 4, 2, 0}, {2, 1, 4, 2, -1}};
  for (const Dims& d : cases) {
    // Inputs sized for two rows and two variables whatever the call says.
    Problem p = random_problem({1, 0, 4, 2, 2}, 23, false);
    p.d = d;
    const Outputs o = run_marked(p);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(BitwiseEqual(o.out[k], filled(o.out[k].size(), kMarker)))
          << "N1 " << d.N1 << " N2 " << d.N2 << " N4 " << d.N4 << " N5 " << d.N5 << " OUT" << k + 1;
  }
}

// Slot v + 1 is one step from slot v, bit for bit, so the state is carried in every order; with
// N2 == 1 the steps start at slot 2, any other N2 starts them at slot 1.
TEST(LegacyFrame, EachSlotIsOneStepFromThePreviousOne) {
  const Dims d{3, 1, 4, 2, 2};
  const Problem p = random_problem(d, 24, false, 0.5);
  const Outputs o = run(p);
  for (std::int64_t v = 1; v < d.slots(); ++v) {
    Problem one_step = p;
    one_step.d = {1, 0, 4, 2, 2};
    for (int k = 1; k <= 4; ++k)
      one_step.in[k - 1] = slot_of(o, d, k, v - 1);
    const Outputs step = run(one_step);
    for (int k = 1; k <= 4; ++k)
      EXPECT_TRUE(BitwiseEqual(slot_of(o, d, k, v), step.out[k - 1]))
          << "slot " << v << " OUT" << k;
  }
  // N1 = 2, N2 = 2 computes four steps from the initial arrays, as N1 = 4, N2 = 0 does.
  Problem two_two = p, four_zero = p;
  two_two.d = {2, 2, 4, 2, 2};
  four_zero.d = {4, 0, 4, 2, 2};
  const Outputs a = run(two_two), b = run(four_zero);
  for (int k = 0; k < 4; ++k)
    EXPECT_TRUE(BitwiseEqual(a.out[k], b.out[k])) << "OUT" << k + 1;
  // With N2 == 1 the later slots are those of N2 == 0 shifted by one.
  Problem shifted = p;
  shifted.d = {3, 0, 4, 2, 2};
  const Outputs s = run(shifted);
  for (int k = 1; k <= 4; ++k)
    for (std::int64_t v = 1; v < d.slots(); ++v)
      EXPECT_TRUE(BitwiseEqual(slot_of(o, d, k, v), slot_of(s, shifted.d, k, v - 1)));
}

// Each row of a batch is what the same row alone gives, bit for bit.
TEST(LegacyFrame, RowsAreIndependent) {
  const Dims d{2, 1, 4, 3, 2};
  const Problem batch = random_problem(d, 25, false, 0.5);
  const Outputs o = run(batch);
  for (std::int64_t t = 0; t < d.rows(); ++t) {
    Problem alone = batch;
    alone.d.N4 = 1;
    for (int k = 1; k <= 4; ++k) {
      alone.in[k - 1].clear();
      for (std::int64_t p = 0; p < power(d, k); ++p)
        alone.in[k - 1].push_back(batch.in[k - 1][t + p * d.rows()]);
    }
    const Outputs single = run(alone);
    for (int k = 1; k <= 4; ++k) {
      std::vector<double> row;
      for (std::size_t i = t; i < o.out[k - 1].size(); i += d.rows())
        row.push_back(o.out[k - 1][i]);
      EXPECT_TRUE(BitwiseEqual(row, single.out[k - 1])) << "row " << t << " OUT" << k;
    }
  }
}

// The library Varnholt_Mex answers a call through the host with what the kernel computes.
TEST(LegacyLibrary, AnswersACallWithTheKernelResult) {
  standin::MexLibrary lib(VARNHOLT_HOST_DIR "/Varnholt_Mex.so");
  EXPECT_EQ(lib.api_version(), std::make_pair(std::int32_t{0x0002019A}, std::int32_t{0x07300000}));

  const Dims d{2, 1, 4, 2, 2};
  const Problem p = random_problem(d, 26, true, 0.5);
  std::vector<standin::Array> owned;
  for (int k = 1; k <= 4; ++k)
    owned.push_back(standin::make_double({d.N4, power(d, k)}, p.in[k - 1]));
  for (int k = 1; k <= 4; ++k)
    owned.push_back(standin::make_double({d.N5, power(d, k)}, p.in[3 + k]));
  for (std::int64_t n : {d.N1, d.N2, d.N3, d.N4, d.N5})
    owned.push_back(standin::make_scalar(n + 0.7));
  std::vector<MxArray*> inputs;
  for (auto& a : owned)
    inputs.push_back(a.get());

  const standin::CallResult r = lib.call(4, inputs);
  ASSERT_TRUE(r.ok) << r.error_id << ": " << r.error_message;
  ASSERT_EQ(r.outputs.size(), 4u);
  const Outputs direct = run(p);
  for (int k = 0; k < 4; ++k)
    EXPECT_TRUE(BitwiseEqual(standin::values_of(r.outputs[k].get()), direct.out[k]))
        << "OUT" << k + 1;
}

}  // namespace
}  // namespace varnholt::testing

// The call contract every kernel keeps, run over the three: which slots and orders a call writes,
// the initial slot as given, empty extents, rows independent of each other, each slot one step
// from the slot before it, and the one-variable closed form of the chain rule. Outputs start as
// sentinels with guard zones past their ends, so every write shows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

#include "tests/support/chain_rule.hpp"
#include "tests/support/fixtures.hpp"
#include "kernel_current/driver.hpp"
#include "kernel_legacy/driver.hpp"
#include "tests/support/kernel_paths.hpp"
#include "varnholt/moment_kernel.hpp"

namespace varnholt::testing {
namespace {

struct Kernel {
  const char* name;
  KernelCall call;
};
void PrintTo(const Kernel& k, std::ostream* os) {
  *os << k.name;
}

class KernelContract : public ::testing::TestWithParam<Kernel> {
 protected:
  Outputs run(const Problem& p) const { return run_kernel(GetParam().call, p); }
  Outputs run_marked(const Problem& p) const { return run_prefilled(GetParam().call, p); }
};

Problem with_dims(Problem p, const Dims& d) {
  p.d = d;
  return p;
}

// Slot v (zero-based) of OUTk, all rows, as [rows, N5^k].
std::vector<double> slot_of(const Outputs& o, const Dims& d, int k, std::int64_t v) {
  std::vector<double> s;
  for (std::int64_t f = 0; f < power(d, k); ++f)
    for (std::int64_t t = 0; t < d.rows(); ++t)
      s.push_back(o.out[k - 1][t + v * d.rows() + f * d.rows() * d.slots()]);
  return s;
}

std::string describe(const Dims& d) {
  return "N1 " + std::to_string(d.N1) + " N2 " + std::to_string(d.N2) + " N3 " +
         std::to_string(d.N3) + " N4 " + std::to_string(d.N4) + " N5 " + std::to_string(d.N5);
}

// A slot is the initial copy (N2 = 1, slot 1), step n of a four-step run of all orders (order
// k <= N3, saturated to 1..4), or left as it was.
TEST_P(KernelContract, SlotsAndOrdersFollowN1N2N3) {
  const Dims four_steps{4, 0, 4, 3, 2};
  const Problem base = random_problem(four_steps, 31, false, 0.5);
  const Outputs ref = run(base);
  struct Case {
    std::int64_t N1, N2, N3;
  };
  const Case cases[] = {{0, 1, 4},  {3, 1, 1},  {3, 1, 0},  {3, 1, -2}, {2, 1, 2},
                        {2, 1, 3},  {2, 0, 4},  {1, 2, 4},  {2, 0, 2},  {1, 0, 0},
                        {1, 0, -3}, {1, 0, 7},  {2, 2, 7},  {1, 3, 2},  {0, 0, 4},
                        {-1, 1, 4}, {-3, 1, 4}, {2, -1, 4}, {1, -1, 4}, {4, 0, 3}};
  for (const Case& c : cases) {
    const Dims d{c.N1, c.N2, c.N3, four_steps.N4, four_steps.N5};
    const Outputs o = run_marked(with_dims(base, d));
    const std::int64_t v0 = c.N2 == 1 ? 1 : 0;
    const int order = c.N3 < 1 ? 1 : (c.N3 > 4 ? 4 : static_cast<int>(c.N3));
    for (int k = 1; k <= 4; ++k)
      for (std::int64_t v = 0; v < d.slots(); ++v) {
        std::vector<double> want(static_cast<std::size_t>(d.rows() * power(d, k)), kSentinel);
        if (v < v0)
          want = base.in[k - 1];
        else if (k <= order)
          want = slot_of(ref, four_steps, k, v - v0);
        EXPECT_TRUE(BitwiseEqual(slot_of(o, d, k, v), want))
            << describe(d) << " OUT" << k << " slot " << v + 1;
      }
  }
}

// With N2 = 1, slot 1 is IN1..IN4 element for element, signed zeros, subnormals, infinities and
// NaN payloads included.
TEST_P(KernelContract, InitialSlotHoldsTheInputsBitForBit) {
  const Dims d{1, 1, 4, 3, 2};
  Problem p = random_problem(d, 32, false, 0.5);
  std::uint64_t payload_bits = 0x7FF800000000BEEFull;
  double payload;
  std::memcpy(&payload, &payload_bits, sizeof payload);
  const double specials[] = {-0.0, 0x1p-1074, -0x1.8p-1030, INFINITY, -INFINITY, payload};
  for (int k = 0; k < 4; ++k)
    for (std::size_t i = 0; i < p.in[k].size(); i += 2)
      p.in[k][i] = specials[(i / 2 + k) % 6];
  const Outputs o = run_marked(p);
  for (int k = 1; k <= 4; ++k)
    EXPECT_TRUE(BitwiseEqual(slot_of(o, d, k, 0), p.in[k - 1])) << "OUT" << k;
}

// No slot, no row or no variable: every output is empty and nothing is written past it. The
// inputs are those of two rows and two variables whatever the call says.
TEST_P(KernelContract, EmptyExtentsWriteNothing) {
  const Dims cases[] = {{-1, 1, 4, 2, 2}, {0, 0, 4, 2, 2},   {2, 1, 4, 0, 2},
                        {2, 1, 4, -3, 2}, {2, 1, 4, 2, 0},   {2, 1, 4, 2, -1},
                        {2, 0, 4, 0, 2},  {3, 0, 4, -2, -1}, {0, 1, 4, 0, 0}};
  const Problem p = random_problem({1, 0, 4, 2, 2}, 33, false);
  for (const Dims& d : cases) {
    const Outputs o = run_marked(with_dims(p, d));
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(o.out[k].empty()) << describe(d);
  }
}

// A direct caller may pass empty std::vector buffers, whose data() is null, for every array the
// extents leave without elements and for the transitions of a call that takes no step: the
// kernel touches none of them, not even by a copy of no element.
TEST_P(KernelContract, EmptyBuffersAreNeverTouched) {
  const Dims cases[] = {
      {0, 1, 4, 3, 0}, {2, 1, 4, 0, 3}, {0, 1, 4, 2, 2}, {-1, 1, 4, 2, 2}, {0, 0, 4, 2, 2}};
  for (const Dims& d : cases) {
    const Problem p = random_problem(d, 7, false);
    const Outputs want = run(p);
    std::vector<double> in[8], out[4];
    for (int k = 0; k < 8; ++k)
      if (k < 4 || d.slots() > (d.N2 == 1 ? 1 : 0)) in[k] = p.in[k];
    for (int k = 0; k < 4; ++k)
      out[k].resize(want.out[k].size());
    GetParam().call(out[0].data(), out[1].data(), out[2].data(), out[3].data(), in[0].data(),
                    in[1].data(), in[2].data(), in[3].data(), in[4].data(), in[5].data(),
                    in[6].data(), in[7].data(), d.N1, d.N2, d.N3, d.N4, d.N5);
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(BitwiseEqual(out[k], want.out[k])) << describe(d);
  }
}

// Each row of a batch is what the same row alone gives, bit for bit.
TEST_P(KernelContract, RowsAreIndependent) {
  const Dims d{2, 1, 4, 6, 3};
  const Problem batch = random_problem(d, 34, false, 0.5);
  const Outputs o = run(batch);
  for (std::int64_t t = 0; t < d.rows(); ++t) {
    Problem alone = batch;
    alone.d.N4 = 1;
    for (int k = 1; k <= 4; ++k) {
      alone.in[k - 1].clear();
      for (std::int64_t f = 0; f < power(d, k); ++f)
        alone.in[k - 1].push_back(batch.in[k - 1][t + f * d.rows()]);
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

// Every computed slot is one step from the slot before it (the first from IN1..IN4), bit for bit:
// the state carried into a step is the complete slot of every order. The initial arrays are not
// symmetric, so a carry of sorted positions only would show in kernels that read every one.
TEST_P(KernelContract, EachSlotIsOneStepFromTheSlotBefore) {
  for (std::int64_t N2 : {0, 1, 2}) {
    const Dims d{4 - N2, N2, 4, 3, 3};
    const Problem p = random_problem(d, 35, false, 0.5);
    const Outputs o = run(p);
    for (std::int64_t v = N2 == 1 ? 1 : 0; v < d.slots(); ++v) {
      Problem one_step = with_dims(p, Dims{1, 0, 4, d.N4, d.N5});
      if (v > 0)
        for (int k = 1; k <= 4; ++k)
          one_step.in[k - 1] = slot_of(o, d, k, v - 1);
      const Outputs step = run(one_step);
      for (int k = 1; k <= 4; ++k)
        EXPECT_TRUE(BitwiseEqual(slot_of(o, d, k, v), step.out[k - 1]))
            << "N2 " << N2 << " slot " << v + 1 << " OUT" << k;
    }
  }
  // N2 = 1 puts the inputs first and shifts the steps by one slot; N2 = 2 is no initial slot.
  const Problem p = random_problem({3, 0, 4, 3, 3}, 36, false, 0.5);
  const Outputs none = run(p), copy = run(with_dims(p, {2, 1, 4, 3, 3})),
                two = run(with_dims(p, {1, 2, 4, 3, 3}));
  for (int k = 1; k <= 4; ++k)
    for (std::int64_t v = 0; v < 3; ++v) {
      EXPECT_TRUE(BitwiseEqual(slot_of(two, p.d, k, v), slot_of(none, p.d, k, v)));
      if (v < 2) {
        EXPECT_TRUE(BitwiseEqual(slot_of(copy, p.d, k, v + 1), slot_of(none, p.d, k, v)));
      }
    }
}

// One variable: each slot is the closed form of the chain rule applied to the slot before.
TEST_P(KernelContract, OneVariableFollowsTheClosedForm) {
  const Dims d{3, 1, 4, 3, 1};
  const Problem p = random_problem(d, 37, true, 0.9);
  const Outputs o = run(p);
  const Series g = {p.in[4][0], p.in[5][0], p.in[6][0], p.in[7][0]};
  for (std::int64_t t = 0; t < d.rows(); ++t)
    for (std::int64_t v = 1; v < d.slots(); ++v) {
      Series previous;
      for (int k = 0; k < 4; ++k)
        previous[k] = o.out[k][t + (v - 1) * d.rows()];
      const Series f = compose_one_variable(previous, g);
      for (int k = 0; k < 4; ++k) {
        const double want = static_cast<double>(f[k]);
        EXPECT_NEAR(o.out[k][t + v * d.rows()], want, 1e-14 * std::fmax(1.0, std::fabs(want)))
            << "row " << t << " slot " << v + 1 << " order " << k + 1;
      }
    }
}

// Kept steps and packed layouts are the fast kernel's alone; an exact kernel handed them refuses
// the problem before it writes anything, rather than run a call it would read differently.
TEST(ExactKernels, RefuseAProblemOutsideTheThirteenInputForm) {
  const Problem p = random_problem(Dims{2, 0, 2, 3, 2}, 5, true);
  std::vector<double> out[4];
  for (int k = 0; k < 4; ++k)
    out[k].assign(static_cast<std::size_t>(power(p.d, k + 1)) * 6, kSentinel);
  PropagationProblem base = thirteen_input_problem(
      out[0].data(), out[1].data(), out[2].data(), out[3].data(), p.in[0].data(), p.in[1].data(),
      p.in[2].data(), p.in[3].data(), p.in[4].data(), p.in[5].data(), p.in[6].data(),
      p.in[7].data(), 2, 0, 2, 3, 2, default_options());
  const std::int64_t keep[2] = {1, 2};
  PropagationProblem kept = base, packed = base;
  kept.keep = keep;
  kept.runs = 2;
  packed.transition_packed[1] = true;
  for (void (*run)(const PropagationProblem&) : {&current::run, &legacy::run})
    for (const PropagationProblem* q : {&kept, &packed})
      EXPECT_THROW(run(*q), std::invalid_argument);
  for (const auto& o : out)
    for (double x : o)
      EXPECT_TRUE(same_bits(x, kSentinel));
}

INSTANTIATE_TEST_SUITE_P(AllKernels, KernelContract,
                         ::testing::Values(Kernel{"current", &current::MOMENTKERNEL},
                                           Kernel{"legacy", &legacy::MOMENTKERNEL},
                                           Kernel{"fast", fast_kernel(3)}),
                         [](const ::testing::TestParamInfo<Kernel>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace varnholt::testing

// Frame of the fast kernel: initial slot, packed state and transitions, the step loop run by a
// team of threads phase by phase, and the swap of the state after each step.
#include "kernel_fast/driver.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "kernel_fast/steps.hpp"
#include "kernel_fast/team.hpp"
#include "kernel_fast/workspace.hpp"
#include "kernel_common/call_frame.hpp"
#include "kernel_common/copy_doubles.hpp"
#include "varnholt/fast_kernel.hpp"
#include "varnholt/interrupt.hpp"

namespace varnholt::fast {

void run_kernel(double* OUT1, double* OUT2, double* OUT3, double* OUT4, const double* IN1,
                const double* IN2, const double* IN3, const double* IN4, const double* IN5,
                const double* IN6, const double* IN7, const double* IN8, std::int64_t N1,
                std::int64_t N2, std::int64_t N3, std::int64_t N4, std::int64_t N5, int threads,
                Isa isa) {
  const CallFrame f = read_call(N1, N2, N3, N4, N5);
  const std::int64_t rows = f.N4, n = f.N5, slots = f.slots, v0 = f.first_step;
  double* const out[5] = {nullptr, OUT1, OUT2, OUT3, OUT4};
  const double* const in[5] = {nullptr, IN1, IN2, IN3, IN4};
  copy_initial_slot(f, in + 1, out + 1);
  if (!f.computes_a_step()) return;

  const int order = f.order;
  threads = std::max(1, std::min(threads, 1024));
  // Built anew on every call: nothing of a call outlives it.
  Tuples tuples = make_tuples(n, order);
  const std::int64_t P2 = tuples.count[2], P3 = tuples.count[3], P4 = tuples.count[4];

  // Transitions packed by sorted column: G[a + n*r] = IN(a, tuple r).
  Buffer G[5];
  const double* const gin[5] = {nullptr, IN5, IN6, IN7, IN8};
  for (int k = 2; k <= order; ++k)
    G[k] = buffer(n * tuples.count[k]);
  const Setup setup(tuples, order, gin, G);

  StepData shared;
  shared.n = n;
  shared.slots = slots;
  shared.out_rows = rows;
  shared.P2 = P2;
  shared.P3 = P3;
  shared.P4 = P4;
  shared.tuples = &tuples;
  shared.product = block_product_for(isa);
  shared.sums = term_sums_for(isa);
  shared.x = IN5;
  shared.G2 = G[2].get();
  shared.G3 = G[3].get();
  shared.G4 = G[4].get();
  for (int k = 1; k <= 4; ++k)
    shared.OUT[k] = out[k];
  const std::vector<std::vector<Job>> phases = step_phases(shared, order);

  // Rows never meet, so the rows are cut into fixed blocks and each block runs every step on its
  // own, with workspace of its member; the split changes no operation of any row.
  const std::int64_t block_rows = std::min(rows, kBlockRows);
  const std::int64_t blocks = (rows + block_rows - 1) / block_rows;

  // Every arrangement of the computed slots, in runs of columns shared among the members.
  constexpr std::int64_t kColumnsPerItem = 512;
  std::vector<std::int64_t> first_item(static_cast<std::size_t>(order) + 2, 0);
  for (int k = 1; k <= order; ++k)
    first_item[k + 1] =
        first_item[k] + (k == 1 ? 0 : (tuples.full[k] + kColumnsPerItem - 1) / kColumnsPerItem);
  const std::int64_t copy_items = first_item[order + 1];

  // One team for the whole call: the setup, the blocks, then the arrangements, each stage begun
  // once every member has finished the one before.
  const std::int64_t most = std::max(std::max(setup.items, blocks), copy_items);
  Team team(static_cast<int>(std::min<std::int64_t>(threads, most)));
  Barrier barrier;
  std::atomic<std::int64_t> next{0};
  auto reset_claims = [&] { next.store(0, std::memory_order_relaxed); };
  auto claim = [&](std::int64_t items, std::int64_t& item) {
    if (team.stopped()) return false;
    item = next.fetch_add(1, std::memory_order_relaxed);
    return item < items;
  };
  // Allocated and freed on the calling thread, as is every other buffer of the call.
  std::vector<std::unique_ptr<Workspace>> spaces;
  team.run([&](int member) {
    // The calling thread polls the host while it waits for the others, too.
    auto idle = [member] {
      if (member == 0) poll_interrupt();
    };
    if (member == 0) {
      poll_interrupt();
      spaces = allocate_workspaces(tuples, order, block_rows,
                                   std::min<std::int64_t>(team.running(), blocks));
    }
    std::int64_t item;
    while (claim(setup.items, item))
      setup.run(item);
    barrier.wait(team, reset_claims, idle);
    if (team.stopped()) return;

    // The calling thread, the one that polls the host, always runs block 0; the other members
    // with a workspace claim theirs from the shared counter.
    Workspace* const w =
        member < static_cast<int>(spaces.size()) ? spaces[static_cast<std::size_t>(member)].get()
                                                 : nullptr;
    StepData s = shared;
    if (w != nullptr) w->bind(s);
    bool first = member == 0;
    std::int64_t claimed = 0;
    while (w != nullptr && (first || claim(blocks - 1, claimed))) {
      const std::int64_t block = first ? 0 : claimed + 1;
      first = false;
      s.t0 = block * block_rows;
      s.N4 = std::min(block_rows, rows - s.t0);
      for (int k = 1; k <= order; ++k)
        pack(tuples, k, rows, s.t0, s.N4, 0, tuples.count[k], in[k], w->state[0][k].get());
      int current = 0;
      for (std::int64_t v = v0; v < slots; ++v) {
        s.v = v;
        for (int k = 1; k <= order; ++k) {
          s.F[k] = w->state[current][k].get();
          s.H[k] = w->state[1 - current][k].get();
        }
        for (const auto& phase : phases) {
          // Only the calling thread polls the host; the others follow when the team stops.
          if (member == 0) poll_interrupt();
          if (team.stopped()) return;
          for (const Job& job : phase)
            for (std::int64_t i = 0; i < items_of(job); ++i)
              run_item(job, s, w->scratch, i);
        }
        current = 1 - current;
      }
    }
    barrier.wait(team, reset_claims, idle);
    if (team.stopped()) return;

    if (member == 0) poll_interrupt();
    while (claim(copy_items, item)) {
      int k = 2;
      while (item >= first_item[k + 1])
        ++k;
      const std::int64_t f0 = (item - first_item[k]) * kColumnsPerItem;
      copy_arrangements(tuples, k, out[k], rows, slots, v0, f0,
                        std::min(tuples.full[k], f0 + kColumnsPerItem));
    }
  });
}

void MOMENTKERNEL(double* OUT1, double* OUT2, double* OUT3, double* OUT4, const double* IN1,
                  const double* IN2, const double* IN3, const double* IN4, const double* IN5,
                  const double* IN6, const double* IN7, const double* IN8, const std::int64_t& N1,
                  const std::int64_t& N2, const std::int64_t& N3, const std::int64_t& N4,
                  const std::int64_t& N5, int threads) {
  run_kernel(OUT1, OUT2, OUT3, OUT4, IN1, IN2, IN3, IN4, IN5, IN6, IN7, IN8, N1, N2, N3, N4, N5,
             threads, best_isa());
}

int default_threads() {
  const unsigned c = std::thread::hardware_concurrency();
  return c == 0 ? 1 : static_cast<int>(c);
}

// The default thread count from a model of the call's time on p threads, fitted to timings on
// this kind of machine (seconds):
//   a block step, rb rows:  1.5e-9 (n^5 + 4n^4 + 40n^3) max(rb, 4)/8, blocks claimed in turn;
//   setup and arrangement copy, shared by all members:  1e-8 n^4 + 1e-9 N4 slots n^4;
//   each member beyond the first:  3e-4 (start, join, its workspace, a wake-up on a busy host).
// The smallest count within 5% of the best is taken, and more than one only where that gains 20%
// or more on one thread: an error of the model then costs little either way.
int default_threads(std::int64_t N1, std::int64_t N2, std::int64_t N3, std::int64_t N4,
                    std::int64_t N5) {
  const std::int64_t rows = clamped_extent(N4), slots = slot_count(N1, N2);
  const std::int64_t steps = slots - (N2 == 1 && slots > 0 ? 1 : 0);
  if (rows == 0 || N5 <= 0 || steps <= 0) return 1;
  const double n = static_cast<double>(std::min<std::int64_t>(N5, 1 << 20));
  const double n3 = n * n * n, n4 = n3 * n;
  const int order = highest_order(N3);
  const double per_row = order == 4 ? n4 * n + 4 * n4 + 40 * n3 : (order == 3 ? 6 * n4 : 6 * n3);
  const std::int64_t block_rows = std::min(rows, kBlockRows);
  const std::int64_t blocks = rows / block_rows + (rows % block_rows != 0 ? 1 : 0);
  const double block_step =
      1.5e-9 * per_row * static_cast<double>(std::max<std::int64_t>(block_rows, 4)) / 8;
  const double shared = 1e-8 * n4 + 1e-9 * static_cast<double>(rows) *
                                        static_cast<double>(slots) * n4;
  auto time_on = [&](std::int64_t p) {
    const std::int64_t rounds = blocks / p + (blocks % p != 0 ? 1 : 0);
    return static_cast<double>(steps) * block_step * static_cast<double>(rounds) +
           shared / static_cast<double>(p) + 3e-4 * static_cast<double>(p - 1);
  };
  const std::int64_t most = default_threads();
  double best = time_on(1);
  for (std::int64_t p = 2; p <= most; ++p)
    best = std::min(best, time_on(p));
  std::int64_t p = 1;
  while (p < most && time_on(p) > 1.05 * best)
    ++p;
  return p > 1 && time_on(p) <= 0.8 * time_on(1) ? static_cast<int>(p) : 1;
}

}  // namespace varnholt::fast

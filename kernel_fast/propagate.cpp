// Frame of the fast kernel: the per-call setup (rank tables, packed transitions) shared by a
// team of threads; then the rows, cut into blocks of kBlockRows, each block running every step
// on one member with its state in packed form, phase by phase, and after each step the slots
// that keep it receiving the block's new state; then, in full layout, the other arrangements of
// the stored slots. In packed layout there is nothing to copy. Rows never meet, so the cut
// changes no operation of any row.
#include "kernel_fast/propagate.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <vector>

#include "kernel_common/copy_doubles.hpp"
#include "kernel_fast/steps.hpp"
#include "kernel_fast/team.hpp"
#include "kernel_fast/workspace.hpp"
#include "varnholt/interrupt.hpp"

namespace varnholt::fast {

namespace {

// The block's packed state of order k from rows [t0, t0 + rows) of the input, `lead` rows in
// all: column r of a packed input, column canon[k][r] of a full one.
void load_state(const Tuples& t, int k, const double* in, bool packed, std::int64_t lead,
                std::int64_t t0, std::int64_t rows, double* state) {
  if (!packed) {
    pack(t, k, lead, t0, rows, 0, t.count[k], in, state);
    return;
  }
  for (std::int64_t r = 0; r < t.count[k]; ++r)
    copy_doubles(state + r * rows, in + r * lead + t0, rows);
}

// Maximal runs [m0, m1) of consecutive slots that this entry writes (keep[m] > 0).
std::vector<std::pair<std::int64_t, std::int64_t>> computed_runs(const std::int64_t* keep,
                                                                 std::int64_t slots) {
  std::vector<std::pair<std::int64_t, std::int64_t>> runs;
  for (std::int64_t m = 0; m < slots; ++m) {
    if (keep[m] == 0) continue;
    if (!runs.empty() && runs.back().second == m)
      runs.back().second = m + 1;
    else
      runs.push_back({m, m + 1});
  }
  return runs;
}

// Slot m of order k for the block's rows [t0, t0 + rows), from its packed state H.
void store_slot(const Tuples& t, const SortedStateCall& c, int k, const double* H, std::int64_t t0,
                std::int64_t rows, std::int64_t m) {
  const std::int64_t column = c.N4 * c.slots;
  double* out = c.D[k] + t0 + m * c.N4;
  const std::int64_t* canon = t.canon[k].data();
  for (std::int64_t r = 0; r < t.count[k]; ++r)
    copy_doubles(out + (c.D_packed ? r : canon[r]) * column, H + r * rows, rows);
}

}  // namespace

KeptSlots kept_slots(const std::int64_t* keep, std::int64_t slots) {
  KeptSlots k;
  k.slot.resize(static_cast<std::size_t>(slots));
  std::iota(k.slot.begin(), k.slot.end(), 0);
  std::stable_sort(k.slot.begin(), k.slot.end(),
                   [&](std::int64_t a, std::int64_t b) { return keep[a] < keep[b]; });
  while (k.first < k.slot.size() && keep[k.slot[k.first]] == 0)
    ++k.first;
  return k;
}

void run_sorted_state(const SortedStateCall& c, Isa isa) {
  const std::int64_t rows = c.N4, n = c.n;
  if (rows <= 0 || n <= 0 || c.runs <= 0) return;
  const int order = c.order;
  const int threads = std::max(1, std::min(c.threads, 1024));

  Tuples tuples = make_tuples(n, order);
  Buffer G[5];
  for (int k = 2; k <= order; ++k)
    if (!c.G_packed[k]) G[k] = buffer(n * tuples.count[k]);
  const Setup setup(tuples, order, c.G, G, c.G_packed);

  StepData shared;
  shared.n = n;
  shared.P2 = tuples.count[2];
  shared.P3 = tuples.count[3];
  shared.P4 = tuples.count[4];
  shared.tuples = &tuples;
  shared.product = block_product_for(isa);
  shared.sums = term_sums_for(isa);
  shared.x = c.G[1];
  shared.G2 = c.G_packed[2] ? c.G[2] : G[2].get();
  shared.G3 = c.G_packed[3] ? c.G[3] : G[3].get();
  shared.G4 = c.G_packed[4] ? c.G[4] : G[4].get();
  const std::vector<std::vector<Job>> phases = step_phases(shared, order);

  const KeptSlots kept = kept_slots(c.keep, c.slots);
  const auto slot_runs = computed_runs(c.keep, c.slots);
  const std::int64_t block_rows = std::min(rows, kBlockRows);
  const std::int64_t blocks = (rows + block_rows - 1) / block_rows;

  // The other arrangements of the stored slots, in runs of columns shared among the members.
  std::int64_t first_item[6] = {};
  for (int k = 1; k <= 4; ++k) {
    const bool copies =
        !c.D_packed && k >= 2 && k <= order && c.D[k] != nullptr && !slot_runs.empty();
    first_item[k + 1] =
        first_item[k] + (copies ? (tuples.full[k] + kCopyColumnsPerItem - 1) / kCopyColumnsPerItem : 0);
  }
  const std::int64_t copy_items = first_item[5];

  const std::int64_t most = std::max(std::max(setup.items, blocks), copy_items);
  Team team(static_cast<int>(std::min<std::int64_t>(threads, most)));
  Barrier barrier;
  ItemCounter counter;
  std::atomic<std::int64_t> block_steps{0};
  auto reset_claims = [&] { counter.reset(); };
  auto claim = [&](std::int64_t items, std::int64_t& item) {
    return counter.claim(team, items, item);
  };
  // Allocated and freed on the calling thread, as is every other buffer of the call.
  std::vector<std::unique_ptr<Workspace>> spaces;
  // Steps done so far over all rows, reported by the calling thread at every phase and while it
  // waits, so that a long step shows too.
  auto report = [&] {
    if (c.progress == nullptr) return;
    const double done = static_cast<double>(block_steps.load(std::memory_order_relaxed));
    c.progress(c.progress_context, done / static_cast<double>(blocks),
               static_cast<double>(c.runs));
  };
  team.run([&](int member) {
    // The calling thread polls the host while it waits for the others, too.
    auto idle = [&, member] {
      if (member != 0) return;
      poll_interrupt();
      report();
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

    // The calling thread, the one that polls the host and reports progress, runs block 0; the
    // other members with a workspace claim theirs from the shared counter.
    Workspace* const w = member < static_cast<int>(spaces.size())
                             ? spaces[static_cast<std::size_t>(member)].get()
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
        load_state(tuples, k, c.F[k], c.F_packed[k], rows, s.t0, s.N4, w->state[0][k].get());
      int current = 0;
      std::size_t next_kept = kept.first;
      for (std::int64_t v = 1; v <= c.runs; ++v) {
        for (int k = 1; k <= order; ++k) {
          s.F[k] = w->state[current][k].get();
          s.H[k] = w->state[1 - current][k].get();
        }
        for (const auto& phase : phases) {
          if (member == 0) {
            poll_interrupt();
            report();
          }
          if (team.stopped()) return;
          for (const Job& job : phase)
            for (std::int64_t i = 0; i < items_of(job); ++i)
              run_item(job, s, w->scratch, i);
        }
        current = 1 - current;
        for (; next_kept < kept.slot.size() && c.keep[kept.slot[next_kept]] == v; ++next_kept)
          for (int k = 1; k <= order; ++k)
            if (c.D[k] != nullptr)
              store_slot(tuples, c, k, w->state[current][k].get(), s.t0, s.N4,
                         kept.slot[next_kept]);
        block_steps.fetch_add(1, std::memory_order_relaxed);
        if (member == 0) report();
      }
    }
    barrier.wait(team, reset_claims, idle);
    if (team.stopped()) return;

    if (member == 0) poll_interrupt();
    while (claim(copy_items, item)) {
      int k = 2;
      while (item >= first_item[k + 1])
        ++k;
      const std::int64_t f0 = (item - first_item[k]) * kCopyColumnsPerItem;
      const std::int64_t f1 = std::min(tuples.full[k], f0 + kCopyColumnsPerItem);
      for (const auto& run : slot_runs)
        copy_arrangements(tuples, k, c.D[k], rows, c.slots, run.first, run.second, f0, f1);
    }
  });
}

}  // namespace varnholt::fast

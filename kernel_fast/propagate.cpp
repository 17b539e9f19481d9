// Frame of the sorted-state entry, one team of threads through three stages, each begun once
// every member has finished the one before: the per-call setup (rank tables, packed
// transitions: setup.hpp); the first touch of the outputs (first_touch.hpp) and the rows, cut
// into blocks (block_rows_for), each block through every step on one member (block_steps.hpp);
// then, in full layout, the copy of the other arrangements of the stored slots
// (arrangement_copy.hpp). Rows never meet, so the cut changes no operation of any row.
#include "kernel_fast/propagate.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "compute/team.hpp"
#include "kernel_fast/arrangement_copy.hpp"
#include "kernel_fast/block_steps.hpp"
#include "kernel_fast/first_touch.hpp"
#include "kernel_fast/setup.hpp"
#include "kernel_fast/steps.hpp"
#include "kernel_fast/workspace.hpp"

namespace varnholt::fast {

void run_sorted_state(const SortedStateCall& c) {
  const std::int64_t rows = c.N4, n = c.n;
  if (rows <= 0 || n <= 0 || c.runs <= 0) return;
  const int order = c.order;

  Tuples tuples = make_tuples(n, order);
  compute::Buffer G[kMaxOrder + 1];
  for (int k = 2; k <= order; ++k)
    if (!c.G_packed[k]) G[k] = compute::buffer(n * tuples.count[k]);
  const Setup setup(tuples, order, c.G, G, c.G_packed);

  StepData shared;
  shared.n = n;
  shared.P2 = tuples.count[2];
  shared.P3 = tuples.count[3];
  shared.P4 = tuples.count[4];
  shared.tuples = &tuples;
  const compute::ProductPath& path = compute::product_path(c.context);
  const int threads = c.context.threads;
  shared.product = path.product;
  shared.sums = path.sums;
  shared.x = c.G[1];
  shared.G2 = c.G_packed[2] ? c.G[2] : G[2].get();
  shared.G3 = c.G_packed[3] ? c.G[3] : G[3].get();
  shared.G4 = c.G_packed[4] ? c.G[4] : G[4].get();

  const KeptSlots kept = kept_slots(c.keep, c.slots);
  const std::int64_t block_rows = block_rows_for(rows, threads, path);
  BlockSteps block_steps{c, tuples, kept, block_rows, (rows + block_rows - 1) / block_rows};
  const std::int64_t blocks = block_steps.blocks;
  // In packed layout there is nothing to copy.
  const ArrangementCopy copy(tuples, order, c.D, rows, c.slots,
                             c.D_packed ? SlotRuns{} : computed_runs(c.keep, c.slots));

  FirstTouch touch;
  for (int k = 1; k <= order; ++k)
    touch.add(c.D[k], rows * c.slots * (c.D_packed ? tuples.count[k] : tuples.full[k]));

  // One team for the whole call: the setup, the blocks, then the arrangements, each stage begun
  // once every member has finished the one before.
  const std::int64_t most = std::max(std::max(setup.items, blocks), copy.items());
  compute::Team team(static_cast<int>(std::min<std::int64_t>(threads, most)));
  compute::Barrier barrier;
  compute::ItemCounter counter;
  auto reset_claims = [&] { counter.reset(); };
  auto claim = [&](std::int64_t items, std::int64_t& item) {
    return counter.claim(team, items, item);
  };
  // Allocated and freed on the calling thread, as is every other buffer of the call.
  std::vector<std::unique_ptr<Workspace>> spaces;
  team.run([&](int member) {
    // The calling thread polls the host while it waits for the others, too.
    auto idle = [&, member] {
      if (member != 0) return;
      c.context.poll_interrupt();
      block_steps.report();
    };
    if (member == 0) {
      c.context.poll_interrupt();
      spaces = allocate_workspaces(tuples, order, block_rows,
                                   std::min<std::int64_t>(team.running(), blocks));
    }
    std::int64_t item;
    while (claim(setup.items, item))
      setup.run(item);
    barrier.wait(team, reset_claims, idle);
    if (team.stopped()) return;

    // The calling thread, the one that polls the host and reports progress, runs block 0; the
    // other members with a workspace claim from the shared counter the pieces of the outputs'
    // first touch, then the other blocks. No member waits for the last piece: a block that
    // stores into a page not touched yet faults it in itself.
    Workspace* const w = member < static_cast<int>(spaces.size())
                             ? spaces[static_cast<std::size_t>(member)].get()
                             : nullptr;
    StepData s = shared;
    if (w != nullptr) w->bind(s);
    bool first = member == 0;
    std::int64_t claimed = 0;
    while (w != nullptr && (first || claim(touch.items() + blocks - 1, claimed))) {
      if (!first && claimed < touch.items()) {
        if (member == 0) c.context.poll_interrupt();
        touch.run(claimed);
        continue;
      }
      const std::int64_t block = first ? 0 : claimed - touch.items() + 1;
      first = false;
      if (!run_block(block_steps, team, member, *w, s, block)) return;
    }
    barrier.wait(team, reset_claims, idle);
    if (team.stopped()) return;

    // The arrangements of many kept slots take seconds: the calling thread polls between items.
    while (claim(copy.items(), item)) {
      if (member == 0) c.context.poll_interrupt();
      copy.run(item);
    }
  });
}

}  // namespace varnholt::fast

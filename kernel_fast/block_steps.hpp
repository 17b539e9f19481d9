// The per-block work of the sorted-state entry: one block of rows through every step on one
// member, its state in packed form (two copies, swapped every step), and after each step the
// slots that keep it receive the block's new state. Each step is run_step of steps.hpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "compute/team.hpp"
#include "kernel_fast/propagate.hpp"
#include "kernel_fast/steps.hpp"
#include "kernel_fast/workspace.hpp"

namespace varnholt::fast {

// What every block of a call shares.
struct BlockSteps {
  const SortedStateCall& c;
  const Tuples& tuples;
  const KeptSlots& kept;
  std::int64_t block_rows, blocks;
  std::atomic<std::int64_t> steps_done{0};  // block steps over all blocks

  // Steps done so far over all rows, reported by the calling thread at every phase and while it
  // waits, so that a long step shows too.
  void report() const {
    if (c.context.progress == nullptr) return;
    const double done = static_cast<double>(steps_done.load(std::memory_order_relaxed));
    c.context.report(done / static_cast<double>(blocks), static_cast<double>(c.runs));
  }
};

// Runs block `block` (rows block*block_rows ..) with workspace w bound into s. Member 0 polls the
// host and reports the progress before every phase and after every step. False when the team
// has stopped on the way.
bool run_block(BlockSteps& b, const compute::Team& team, int member, Workspace& w, StepData& s,
               std::int64_t block);

}  // namespace varnholt::fast

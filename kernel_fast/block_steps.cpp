#include "kernel_fast/block_steps.hpp"

#include <algorithm>

#include "kernel_common/copy_doubles.hpp"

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

// Slot m of order k for the block's rows [t0, t0 + rows), from its packed state H.
void store_slot(const Tuples& t, const SortedStateCall& c, int k, const double* H, std::int64_t t0,
                std::int64_t rows, std::int64_t m) {
  const std::int64_t column = c.N4 * c.slots;
  double* out = c.D[k] + t0 + m * c.N4;
  const std::int64_t* canon = t.canon[k].data();
  for (std::int64_t r = 0; r < t.count[k]; ++r)
    copy_doubles(out + (c.D_packed ? r : canon[r]) * column, H + r * rows, rows);
}

// Before every phase: member 0 polls the host and reports the progress; the step goes on while
// the team has not stopped.
struct PhaseCheck {
  const BlockSteps& b;
  const compute::Team& team;
  int member;
  static bool next(void* context) {
    const PhaseCheck& c = *static_cast<const PhaseCheck*>(context);
    if (c.member == 0) {
      c.b.c.context.poll_interrupt();
      c.b.report();
    }
    return !c.team.stopped();
  }
};

}  // namespace

bool run_block(BlockSteps& b, const compute::Team& team, int member, Workspace& w, StepData& s,
               std::int64_t block) {
  const SortedStateCall& c = b.c;
  const int order = c.order;
  s.t0 = block * b.block_rows;
  s.N4 = std::min(b.block_rows, c.N4 - s.t0);
  for (int k = 1; k <= order; ++k)
    load_state(b.tuples, k, c.F[k], c.F_packed[k], c.N4, s.t0, s.N4, w.state[0][k]);
  int current = 0;
  std::size_t next_kept = b.kept.first;
  for (std::int64_t v = 1; v <= c.runs; ++v) {
    for (int k = 1; k <= order; ++k) {
      s.F[k] = w.state[current][k];
      s.H[k] = w.state[1 - current][k];
    }
    PhaseCheck check{b, team, member};
    if (!run_step(s, w.scratch, order, &PhaseCheck::next, &check)) return false;
    current = 1 - current;
    for (; next_kept < b.kept.slot.size() && c.keep[b.kept.slot[next_kept]] == v; ++next_kept)
      for (int k = 1; k <= order; ++k)
        if (c.D[k] != nullptr)
          store_slot(b.tuples, c, k, w.state[current][k], s.t0, s.N4, b.kept.slot[next_kept]);
    b.steps_done.fetch_add(1, std::memory_order_relaxed);
    if (member == 0) b.report();
  }
  return true;
}

}  // namespace varnholt::fast

// The series kernel's call: the tables, the map's series, then every block of kLanes rows
// through all its steps in a workspace of its own (the state never leaves the block), its kept
// slots written as the steps reach them. Blocks are claimed by the members of a team; which
// member runs a block changes no bit.
#include "kernel_series/driver.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

#include "compute/buffer.hpp"
#include "compute/team.hpp"
#include "kernel_common/call_context.hpp"
#include "kernel_common/kept_slots.hpp"
#include "kernel_common/sorted_tuples.hpp"
#include "kernel_series/horner.hpp"

namespace varnholt::series {

namespace {

const HornerPath& horner_path_for(const CallContext& context) {
  static PathTable<HornerPath> paths = VARNHOLT_PATHS(horner_path);
  return path_for(paths, context);
}

// Column of sorted tuple r of order k in an array held packed or full, `n` variables.
struct Columns {
  std::vector<std::int64_t> of[kMaxOrder + 1];  // of[k][r]: the column read for tuple r
};

Columns columns_of(const common::SortedTuples& tuples, const bool* packed, int order) {
  Columns c;
  for (int k = 1; k <= order; ++k) {
    c.of[k].resize(static_cast<std::size_t>(tuples.count[k]));
    for (std::int64_t r = 0; r < tuples.count[k]; ++r)
      c.of[k][r] = packed[k - 1] || k == 1 ? r : tuples.canon[k][r];
  }
  return c;
}

// H[a * n + i]: the map's Taylor coefficient of monomial a in component i (its derivative over
// alpha!), 0 for the constant.
std::vector<double> map_series(const PropagationProblem& p, const SeriesTables& t,
                               const common::SortedTuples& tuples) {
  const std::int64_t n = t.n, count = t.count();
  const Columns cols = columns_of(tuples, p.transition_packed, t.order);
  std::vector<double> H(static_cast<std::size_t>(n * count), 0.0);
  for (int k = 1; k <= t.order; ++k)
    for (std::int64_t r = 0; r < tuples.count[k]; ++r) {
      const std::int64_t a = t.first[k] + r;
      const double* G = p.transition[k - 1] + cols.of[k][r] * n;
      for (std::int64_t i = 0; i < n; ++i)
        H[a * n + i] = G[i] / t.factorial[a];
    }
  return H;
}

// What every block reads: the tables, the map, where each order's columns are, the kept slots.
struct Call {
  const PropagationProblem& p;
  const SeriesTables& t;
  const common::SortedTuples& tuples;
  const std::vector<double>& H;
  Columns in;
  KeptSlots kept;
  const HornerPath& path;
  std::int64_t blocks;
  // Steps done by all blocks together, for the progress report: a block-step is 1 / blocks of
  // a step of all rows.
  std::atomic<std::int64_t>& block_steps;
};

// A member's block: the state and the workspace (the accumulators, the new state first), left
// uninitialised: every element is written before it is read, and the member that runs the
// block touches its pages first.
struct Block {
  compute::Buffer state, work;
};

void load_block(const Call& c, std::int64_t t0, int rows, double* state) {
  const SeriesTables& t = c.t;
  const std::int64_t N4 = c.p.frame.N4;
  std::fill(state, state + t.count() * kLanes, 0.0);
  for (int k = 1; k <= t.order; ++k)
    for (std::int64_t r = 0; r < c.tuples.count[k]; ++r) {
      const std::int64_t a = t.first[k] + r;
      const double* F = c.p.in[k - 1] + c.in.of[k][r] * N4 + t0;
      for (int l = 0; l < rows; ++l)
        state[a * kLanes + l] = F[l] / t.factorial[a];
    }
}

// Slot m of every order from the block's state: packed, one column per sorted tuple, or full,
// every arrangement of a tuple receiving its column.
void store_block(const Call& c, std::int64_t t0, int rows, std::int64_t m, const double* state) {
  const SeriesTables& t = c.t;
  const CallFrame& f = c.p.frame;
  const std::int64_t column = f.N4 * f.slots;
  for (int k = 1; k <= f.order; ++k) {
    double* D = c.p.out[k - 1];
    if (D == nullptr) continue;
    D += m * f.N4 + t0;
    const auto put = [&](std::int64_t to, std::int64_t r) {
      const std::int64_t a = t.first[k] + r;
      for (int l = 0; l < rows; ++l)
        D[to * column + l] = state[a * kLanes + l] * t.factorial[a];
    };
    if (c.p.out_packed || k == 1) {
      for (std::int64_t r = 0; r < c.tuples.count[k]; ++r)
        put(r, r);
      continue;
    }
    std::int64_t d[kMaxOrder] = {};
    for (std::int64_t flat = 0; flat < c.tuples.full[k]; ++flat) {
      put(flat, c.tuples.ranks.of(d, k));
      for (int i = 0; i < k && ++d[i] == t.n; ++i)
        d[i] = 0;
    }
  }
}

// Every step of one block; member 0 polls the host between steps, and every member leaves at
// the next step once the team has stopped (a poll that threw).
void run_block(const Call& c, const compute::Team& team, std::int64_t block, int member,
               Block& b) {
  const CallFrame& f = c.p.frame;
  const std::int64_t t0 = block * kLanes;
  const int rows = static_cast<int>(std::min<std::int64_t>(kLanes, f.N4 - t0));
  load_block(c, t0, rows, b.state.get());
  std::size_t next = c.kept.first;
  for (std::int64_t step = 1; step <= c.p.runs; ++step) {
    if (member == 0) c.p.context.poll_interrupt();
    if (team.stopped()) return;
    c.path.compose_block(c.t, c.H.data(), b.state.get(), b.work.get());
    std::copy(b.work.get(), b.work.get() + c.t.count() * kLanes, b.state.get());
    for (; next < c.kept.slot.size() && c.p.keep[c.kept.slot[next]] == step; ++next)
      store_block(c, t0, rows, c.kept.slot[next], b.state.get());
    const std::int64_t done = c.block_steps.fetch_add(1, std::memory_order_relaxed) + 1;
    if (member == 0)
      c.p.context.report(static_cast<double>(done) / c.blocks, static_cast<double>(c.p.runs));
  }
}

}  // namespace

double workspace_bytes(std::int64_t N5, int order, int threads) {
  const double monomials = static_cast<double>(series_monomials(N5, order));
  const double tables = 4.0 * static_cast<double>(series_products(N5, order)) +
                        (8.0 + 8 + 4 + 4 + 1) * monomials +
                        4.0 * static_cast<double>(N5) * monomials;
  double per_block = 0;
  for (int d = 0; d < order; ++d)
    per_block += static_cast<double>(series_monomials(N5, order - d - 1));
  per_block = 8.0 * kLanes * (static_cast<double>(N5) * per_block + 2 * monomials);
  const double tuples = 12.0 * (order + 1) * monomials;  // the sorted tuples' lists and ranks
  return tables + tuples + 8.0 * static_cast<double>(N5) * monomials +
         static_cast<double>(threads) * per_block;
}

int chosen_threads(std::int64_t rows, std::int64_t N5, int order, std::int64_t steps, int most) {
  if (rows <= 0 || N5 <= 0 || steps <= 0) return 1;
  const std::int64_t blocks = (rows + kLanes - 1) / kLanes;
  // About a millisecond of one thread's work per extra thread pays for its start.
  const double work = series_step_work(N5, order) * kLanes * static_cast<double>(blocks) *
                      static_cast<double>(steps);
  const double per_thread = 4e6;
  const std::int64_t wanted = static_cast<std::int64_t>(std::min(work / per_thread, 1e9));
  return static_cast<int>(std::max<std::int64_t>(
      1, std::min<std::int64_t>({wanted, blocks, std::int64_t{most}})));
}

void run(const PropagationProblem& p) {
  if (p.keep == nullptr) throw std::invalid_argument("the series kernel runs kept slots only");
  const CallFrame& f = p.frame;
  if (f.N4 == 0 || f.N5 == 0 || p.runs == 0) return;
  const SeriesTables t = make_series_tables(f.N5, f.order);
  const common::SortedTuples tuples = common::make_sorted_tuples(f.N5, f.order);
  const std::vector<double> H = map_series(p, t, tuples);
  const std::int64_t blocks = (f.N4 + kLanes - 1) / kLanes;
  std::atomic<std::int64_t> block_steps{0};
  const Call c{p,
               t,
               tuples,
               H,
               columns_of(tuples, p.in_packed, f.order),
               kept_slots(p.keep, f.slots),
               horner_path_for(p.context),
               blocks,
               block_steps};

  const int threads = p.context.threads;
  compute::Team team(static_cast<int>(std::min<std::int64_t>(threads, blocks)));
  // Every member's block, allocated here on the calling thread, as the team requires.
  std::vector<Block> spaces(static_cast<std::size_t>(std::min<std::int64_t>(threads, blocks)));
  for (Block& b : spaces) {
    b.state = compute::buffer(t.count() * kLanes);
    b.work = compute::buffer(horner_workspace(t));
  }
  compute::ItemCounter counter;
  team.run([&](int member) {
    std::int64_t block;
    while (counter.claim(team, blocks, block))
      run_block(c, team, block, member, spaces[static_cast<std::size_t>(member)]);
  });
}

}  // namespace varnholt::series

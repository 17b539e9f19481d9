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

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "kernel_fast/steps.hpp"
#include "kernel_fast/team.hpp"
#include "kernel_common/call_frame.hpp"
#include "kernel_common/copy_doubles.hpp"
#include "varnholt/fast_kernel.hpp"
#include "varnholt/interrupt.hpp"

namespace varnholt::fast {

namespace {

// Packs rows [t0, t0 + rows) of an array [lead, n^k] by sorted tuples: row vector r is column
// canon[k][r] of the input, the arrangement with nondecreasing indices. No other column is read.
// Only row vectors [r0, r1) are packed.
void pack(const Tuples& t, int k, std::int64_t lead, std::int64_t t0, std::int64_t rows,
          std::int64_t r0, std::int64_t r1, const double* in, double* packed) {
  for (std::int64_t r = r0; r < r1; ++r)
    copy_doubles(packed + r * rows, in + t.canon[k][r] * lead + t0, rows);
}

// Workspace is left uninitialised: every element is written before it is read. Large buffers
// are aligned to 2 MiB and, on Linux, offered huge pages: first touches of a call's workspace
// otherwise cost as much as a step.
struct FreeBuffer {
  void operator()(double* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<double[], FreeBuffer>;

Buffer buffer(std::int64_t n) {
  constexpr std::size_t kHuge = std::size_t{1} << 21;
  const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(n > 0 ? n : 1);
  const std::size_t align = bytes >= kHuge ? kHuge : 64;
  const std::size_t rounded = (bytes + align - 1) / align * align;
  void* p = std::aligned_alloc(align, rounded);
  if (p == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (align == kHuge) madvise(p, rounded, MADV_HUGEPAGE);
#endif
  return Buffer(static_cast<double*>(p));
}

// Rows per block: the row tile of the block product. Small blocks keep the workspace of a block
// (state, A1, slabs) within a few megabytes, near the cache, and give every member a block. The
// cut changes no operation of any row.
constexpr std::int64_t kBlockRows = 8;

// The state (two copies, swapped every step) and the intermediates of one block of rows.
struct Workspace {
  Buffer state[2][5];
  Buffer LIN2, LIN3, D1, B1, B2, A13, A2s, A3s, R, P1, TERMS;
  Scratch scratch;

  void bind(StepData& s) const {
    s.LIN2 = LIN2.get();
    s.LIN3 = LIN3.get();
    s.D1 = D1.get();
    s.B1 = B1.get();
    s.B2 = B2.get();
    s.A13 = A13.get();
    s.A2s = A2s.get();
    s.A3s = A3s.get();
    s.R = R.get();
    s.P1 = P1.get();
    s.TERMS = TERMS.get();
  }
};

Workspace allocate_workspace(const Tuples& t, int order, std::int64_t rows) {
  const std::int64_t n = t.n, P2 = t.count[2], P3 = t.count[3];
  Workspace w;
  for (int k = 1; k <= order; ++k)
    for (auto& s : w.state)
      s[k] = buffer(rows * t.count[k]);
  if (order >= 2) {
    w.LIN2 = buffer(rows * P2);
    w.D1 = buffer(rows * n * n);
  }
  if (order >= 3) {
    w.LIN3 = buffer(rows * P3);
    w.B1 = buffer(rows * n * P2);
    w.B2 = buffer(rows * P2 * n);
    w.R = buffer(rows * n * P2);
  }
  if (order >= 4) {
    w.A13 = buffer(rows * std::min(n, kFirstIndices) * P3);
    w.A2s = buffer(rows * n * P2);
    w.A3s = buffer(rows * n * n);
    w.P1 = buffer(rows * P2 * n);
    w.TERMS = buffer(rows * 9 * n);
  }
  w.scratch.in.resize(static_cast<std::size_t>(n));
  return w;
}

// One workspace per member that is to run blocks, allocated on the calling thread: a member
// thread that allocated its own would give the allocator an arena of its own (64 MiB of address
// space each with glibc, for good). When not all can be had, the members without one take no
// block, as members that could not be started; only when not even one can be had does the call
// fail.
std::vector<std::unique_ptr<Workspace>> allocate_workspaces(const Tuples& t, int order,
                                                            std::int64_t rows,
                                                            std::int64_t wanted) {
  std::vector<std::unique_ptr<Workspace>> spaces;
  spaces.reserve(static_cast<std::size_t>(wanted));
  while (static_cast<std::int64_t>(spaces.size()) < wanted) {
    try {
      spaces.push_back(std::make_unique<Workspace>(allocate_workspace(t, order, rows)));
    } catch (const std::bad_alloc&) {
      if (spaces.empty()) throw;
      break;
    }
  }
  return spaces;
}

// Items of the per-call setup, the rank tables and the packed transitions, in runs: these are
// the serial part of a call otherwise. Each run writes its own elements only.
struct Setup {
  static constexpr std::int64_t kFlatPerItem = 16384, kColumnsPerItem = 1024;
  Tuples* t;
  int order;
  const double* const* gin;
  Buffer* G;
  std::int64_t first_item[10] = {};
  std::int64_t items = 0;

  Setup(Tuples& tuples, int order_, const double* const* gin_, Buffer* G_)
      : t(&tuples), order(order_), gin(gin_), G(G_) {
    int kinds = 0;
    for (int k = 1; k <= order; ++k, ++kinds)
      first_item[kinds + 1] = first_item[kinds] + (t->full[k] + kFlatPerItem - 1) / kFlatPerItem;
    for (int k = 2; k <= order; ++k, ++kinds)
      first_item[kinds + 1] =
          first_item[kinds] + (t->count[k] + kColumnsPerItem - 1) / kColumnsPerItem;
    items = first_item[kinds];
  }

  void run(std::int64_t item) const {
    int kind = 0;
    while (item >= first_item[kind + 1])
      ++kind;
    const std::int64_t part = item - first_item[kind];
    if (kind < order) {
      const int k = kind + 1;
      fill_ranks(*t, k, part * kFlatPerItem, std::min(t->full[k], (part + 1) * kFlatPerItem));
    } else {
      const int k = kind - order + 2;
      const std::int64_t r0 = part * kColumnsPerItem;
      const std::int64_t r1 = std::min(t->count[k], r0 + kColumnsPerItem);
      pack(*t, k, t->n, 0, t->n, r0, r1, gin[k], G[k].get());
    }
  }
};

}  // namespace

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
    if (member == 0) {
      poll_interrupt();
      spaces = allocate_workspaces(tuples, order, block_rows,
                                   std::min<std::int64_t>(team.running(), blocks));
    }
    std::int64_t item;
    while (claim(setup.items, item))
      setup.run(item);
    barrier.wait(team, reset_claims);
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
    barrier.wait(team, reset_claims);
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

}  // namespace varnholt::fast

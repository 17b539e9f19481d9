// The thirteen-input call of the fast kernel: the initial slot, then every step kept, through the
// sorted-state entry (propagate.hpp) with inputs and outputs in full layout.
#include "kernel_fast/driver.hpp"

#include <algorithm>
#include <vector>

#include "kernel_common/call_frame.hpp"
#include "kernel_fast/propagate.hpp"
#include "kernel_fast/system_resources.hpp"
#include "kernel_fast/workspace.hpp"
#include "varnholt/fast_kernel.hpp"

namespace varnholt::fast {

void run_kernel(double* OUT1, double* OUT2, double* OUT3, double* OUT4, const double* IN1,
                const double* IN2, const double* IN3, const double* IN4, const double* IN5,
                const double* IN6, const double* IN7, const double* IN8, std::int64_t N1,
                std::int64_t N2, std::int64_t N3, std::int64_t N4, std::int64_t N5, int threads,
                Isa isa) {
  const CallFrame f = read_call(N1, N2, N3, N4, N5);
  double* const out[5] = {nullptr, OUT1, OUT2, OUT3, OUT4};
  const double* const in[5] = {nullptr, IN1, IN2, IN3, IN4};
  if (!f.computes_a_step()) {
    copy_initial_slot(f, in + 1, out + 1);
    return;
  }

  // Every slot from the first step on is kept: slot m holds the state after m + 1 - first_step
  // steps (0, the initial slot, is copied below).
  std::vector<std::int64_t> keep(static_cast<std::size_t>(f.slots));
  for (std::int64_t m = 0; m < f.slots; ++m)
    keep[m] = m + 1 - f.first_step;
  SortedStateCall c;
  c.N4 = f.N4;
  c.n = f.N5;
  c.order = f.order;
  const double* const transition[5] = {nullptr, IN5, IN6, IN7, IN8};
  for (int k = 1; k <= f.order; ++k) {
    c.F[k] = in[k];
    c.G[k] = transition[k];
    c.D[k] = out[k];
  }
  c.runs = f.slots - f.first_step;
  c.keep = keep.data();
  c.slots = f.slots;
  c.threads = threads;
  run_sorted_state(c, isa);
  // After the steps, whose team first touches the outputs' fresh pages in parallel: the initial
  // slot lies in every page, and copied first it would fault them all in on this thread alone.
  copy_initial_slot(f, in + 1, out + 1);
}

void MOMENTKERNEL(double* OUT1, double* OUT2, double* OUT3, double* OUT4, const double* IN1,
                  const double* IN2, const double* IN3, const double* IN4, const double* IN5,
                  const double* IN6, const double* IN7, const double* IN8, const std::int64_t& N1,
                  const std::int64_t& N2, const std::int64_t& N3, const std::int64_t& N4,
                  const std::int64_t& N5, int threads) {
  run_kernel(OUT1, OUT2, OUT3, OUT4, IN1, IN2, IN3, IN4, IN5, IN6, IN7, IN8, N1, N2, N3, N4, N5,
             threads, best_isa());
}

// Read once: the system call behind it costs as much as a small call.
int default_threads() {
  static const int processors = usable_processors();
  return processors;
}

// The default thread count from a model of the call's time on p threads, fitted to timings on
// this kind of machine (seconds):
//   a block step, rb rows:  c (n^5 + 4n^4 + 40n^3) max(rb, 4)/8, blocks claimed in turn, with
//   c = 1e-9 for the 16-row blocks of the AVX-512 path and 1.5e-9 for blocks of 8 rows (on the
//   AVX-512 path too: their gathers and scattered loads and stores, not the products, set their
//   time when several members run);
//   setup and arrangement copy, shared by all members:  1e-8 n^4 + 1e-9 N4 slots n^4;
//   each member beyond the first:  5e-4 (start, join, its workspace, and the wait for a processor
//   on a busy host, where a thread that starts or wakes may wait a scheduler tick).
// The smallest count within 5% of the best is taken, and more than one only where that gains 25%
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
  const Isa isa = best_isa();
  const double shared =
      1e-8 * n4 + 1e-9 * static_cast<double>(rows) * static_cast<double>(slots) * n4;
  auto time_on = [&](std::int64_t p) {
    const std::int64_t block_rows = block_rows_for(rows, p, isa);
    const std::int64_t blocks = rows / block_rows + (rows % block_rows != 0 ? 1 : 0);
    const double rate = block_rows == kWideBlockRows ? 1e-9 : 1.5e-9;
    const double block_step =
        rate * per_row * static_cast<double>(std::max<std::int64_t>(block_rows, 4)) / 8;
    const std::int64_t rounds = blocks / p + (blocks % p != 0 ? 1 : 0);
    return static_cast<double>(steps) * block_step * static_cast<double>(rounds) +
           shared / static_cast<double>(p) + 5e-4 * static_cast<double>(p - 1);
  };
  const std::int64_t most = default_threads();
  double best = time_on(1);
  for (std::int64_t p = 2; p <= most; ++p)
    best = std::min(best, time_on(p));
  std::int64_t p = 1;
  while (p < most && time_on(p) > 1.05 * best)
    ++p;
  return p > 1 && time_on(p) <= 0.75 * time_on(1) ? static_cast<int>(p) : 1;
}

}  // namespace varnholt::fast

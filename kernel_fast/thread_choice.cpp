// The model behind the fast kernel's choice of threads.
#include "kernel_fast/thread_choice.hpp"

#include <algorithm>

#include "kernel_fast/tuning.hpp"

namespace varnholt::fast {

// The default thread count from a model of the call's time on p threads, fitted to timings on
// this kind of machine (seconds):
//   a block step, rb rows:  c w max(rb, 4)/8, w = n^5 + 4n^4 + 40n^3 at order four (6n^4 at
//   three, 6n^3 at two, 2n^2 at one), blocks claimed in turn, with
//   c = 1e-9 for the 16-row blocks of the AVX-512 path and 1.5e-9 for blocks of 8 rows (on the
//   AVX-512 path too: their gathers and scattered loads and stores, not the products, set their
//   time when several members run);
//   setup and arrangement copy, shared by all members:  1e-8 n^k + 1e-9 N4 slots n^k, k the
//   order (the tables and the full arrangements of the highest order computed);
//   each member beyond the first:  5e-4 (start, join, its workspace, and the wait for a processor
//   on a busy host, where a thread that starts or wakes may wait a scheduler tick).
// The smallest count within 5% of the best is taken, and more than one only where that gains 25%
// or more on one thread: an error of the model then costs little either way.
int chosen_threads(std::int64_t rows, std::int64_t slots, std::int64_t steps, std::int64_t N5,
                   int order, const compute::ProductPath& path, int most_threads) {
  if (rows <= 0 || N5 <= 0 || steps <= 0) return 1;
  const double n = static_cast<double>(std::min<std::int64_t>(N5, 1 << 20));
  const double n3 = n * n * n, n4 = n3 * n;
  const double per_row = order >= 4   ? n4 * n + 4 * n4 + 40 * n3
                         : order == 3 ? 6 * n4
                         : order == 2 ? 6 * n3
                                      : 2 * n * n;
  const double nk = order >= 4 ? n4 : order == 3 ? n3 : order == 2 ? n * n : n;
  const double shared =
      1e-8 * nk + 1e-9 * static_cast<double>(rows) * static_cast<double>(slots) * nk;
  auto time_on = [&](std::int64_t p) {
    const std::int64_t block_rows = block_rows_for(rows, p, path);
    const std::int64_t blocks = rows / block_rows + (rows % block_rows != 0 ? 1 : 0);
    const double rate = block_rows == kWideBlockRows ? 1e-9 : 1.5e-9;
    const double block_step =
        rate * per_row * static_cast<double>(std::max<std::int64_t>(block_rows, 4)) / 8;
    const std::int64_t rounds = blocks / p + (blocks % p != 0 ? 1 : 0);
    return static_cast<double>(steps) * block_step * static_cast<double>(rounds) +
           shared / static_cast<double>(p) + 5e-4 * static_cast<double>(p - 1);
  };
  const std::int64_t most = most_threads;
  double best = time_on(1);
  for (std::int64_t p = 2; p <= most; ++p)
    best = std::min(best, time_on(p));
  std::int64_t p = 1;
  while (p < most && time_on(p) > 1.05 * best)
    ++p;
  return p > 1 && time_on(p) <= 0.75 * time_on(1) ? static_cast<int>(p) : 1;
}

}  // namespace varnholt::fast

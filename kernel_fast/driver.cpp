// Frame of the fast kernel: initial slot, packed state and transitions, the step loop run by a
// team of threads phase by phase, and the swap of the state after each step.
#include "kernel_fast/driver.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "kernel_fast/steps.hpp"
#include "kernel_fast/team.hpp"
#include "varnholt/fast_kernel.hpp"

namespace varnholt::fast {

namespace {

int highest_order(std::int64_t N3) { return N3 <= 1 ? 1 : (N3 >= 4 ? 4 : static_cast<int>(N3)); }

// Packs an array [rows, n^k] by sorted tuples: row vector r is column canon[k][r] of the input,
// the arrangement with nondecreasing indices. No other column is read.
void pack(const Tuples& t, int k, std::int64_t rows, const double* in, double* packed) {
  for (std::int64_t r = 0; r < t.count[k]; ++r)
    std::memcpy(packed + r * rows, in + t.canon[k][r] * rows, sizeof(double) * rows);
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

}  // namespace

void run_kernel(double* OUT1, double* OUT2, double* OUT3, double* OUT4, const double* IN1,
                const double* IN2, const double* IN3, const double* IN4, const double* IN5,
                const double* IN6, const double* IN7, const double* IN8, std::int64_t N1,
                std::int64_t N2, std::int64_t N3, std::int64_t N4, std::int64_t N5, int threads,
                Isa isa) {
  const std::int64_t rows = std::max<std::int64_t>(N4, 0), n = std::max<std::int64_t>(N5, 0);
  const std::int64_t slots = std::max<std::int64_t>(N1 + N2, 0);
  const std::int64_t v0 = (N2 == 1) ? 1 : 0;
  if (rows == 0 || n == 0 || slots == 0) return;  // the outputs have no element

  double* const out[5] = {nullptr, OUT1, OUT2, OUT3, OUT4};
  const double* const in[5] = {nullptr, IN1, IN2, IN3, IN4};
  if (N2 == 1) {
    std::int64_t cols = 1;
    for (int k = 1; k <= 4; ++k) {
      cols *= n;
      for (std::int64_t p = 0; p < cols; ++p)
        std::memcpy(out[k] + p * rows * slots, in[k] + p * rows, sizeof(double) * rows);
    }
  }
  if (v0 >= slots) return;

  const int order = highest_order(N3);
  const Tuples tuples = make_tuples(n, order);
  const std::int64_t P2 = tuples.count[2], P3 = tuples.count[3], P4 = tuples.count[4];

  // Transitions packed by sorted column: G[a + n*r] = IN(a, tuple r).
  Buffer G[5];
  const double* const gin[5] = {nullptr, IN5, IN6, IN7, IN8};
  for (int k = 2; k <= order; ++k) {
    G[k] = buffer(n * tuples.count[k]);
    pack(tuples, k, n, gin[k], G[k].get());
  }

  Buffer state[2][5];
  for (int k = 1; k <= order; ++k)
    for (auto& s : state) s[k] = buffer(rows * tuples.count[k]);
  for (int k = 1; k <= order; ++k) pack(tuples, k, rows, in[k], state[0][k].get());

  StepData s;
  s.N4 = rows;
  s.n = n;
  s.slots = slots;
  s.P2 = P2;
  s.P3 = P3;
  s.P4 = P4;
  s.tuples = &tuples;
  s.product = block_product_for(isa);
  s.x = IN5;
  s.G2 = G[2].get();
  s.G3 = G[3].get();
  s.G4 = G[4].get();
  for (int k = 1; k <= 4; ++k) s.OUT[k] = out[k];

  Buffer LIN2, LIN3, LIN4, D1, B1, B2, A13, A2, R, E, P1, Q, C;
  if (order >= 2) {
    LIN2 = buffer(rows * P2);
    D1 = buffer(rows * n * n);
  }
  if (order >= 3) {
    LIN3 = buffer(rows * P3);
    B1 = buffer(rows * n * P2);
    B2 = buffer(rows * P2 * n);
    R = buffer(rows * n * P2);
  }
  if (order >= 4) {
    LIN4 = buffer(rows * P4);
    A13 = buffer(rows * n * P3);
    A2 = buffer(rows * P2 * P2);
    E = buffer(rows * n * P3);
    P1 = buffer(rows * P2 * n);
    Q = buffer(rows * P2 * P2);
    C = buffer(rows * P2 * P2);
  }
  s.LIN2 = LIN2.get();
  s.LIN3 = LIN3.get();
  s.LIN4 = LIN4.get();
  s.D1 = D1.get();
  s.B1 = B1.get();
  s.B2 = B2.get();
  s.A13 = A13.get();
  s.A2 = A2.get();
  s.R = R.get();
  s.E = E.get();
  s.P1 = P1.get();
  s.Q = Q.get();
  s.C = C.get();

  const std::vector<std::vector<Job>> phases = step_phases(s, order);
  std::vector<std::int64_t> phase_items;
  for (const auto& phase : phases) {
    std::int64_t items = 0;
    for (const Job& j : phase) items += items_of(j);
    phase_items.push_back(items);
  }

  Team team(std::min(threads, 1024));
  team.run([&](int) {
    StepData mine = s;  // every member swaps its own copy of the state pointers
    Scratch w;
    w.in.resize(static_cast<std::size_t>(n));
    int current = 0;
    for (std::int64_t v = v0; v < slots; ++v) {
      mine.v = v;
      for (int k = 1; k <= order; ++k) {
        mine.F[k] = state[current][k].get();
        mine.H[k] = state[1 - current][k].get();
      }
      for (std::size_t p = 0; p < phases.size(); ++p) {
        std::int64_t item;
        while (team.claim(phase_items[p], item)) {
          std::size_t j = 0;
          while (item >= items_of(phases[p][j])) item -= items_of(phases[p][j++]);
          run_item(phases[p][j], mine, w, item);
        }
        team.barrier();
      }
      current = 1 - current;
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

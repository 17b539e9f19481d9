// The fast kernel's thread count, in C++ with outputs reused: the default count (chosen from the
// work of the call) against one thread over N5 1..24, N4 1..256 and 1..10 steps, and the scaling
// over 1, 2, 4, 8 and 15 threads at a few sizes. Order four, N2 = 0. Medians of repeated calls.
//
//   bench_fast_threads            both tables, then the host's bound at N5 = 20, N4 = 256
//   bench_fast_threads grid       the default against one thread only
//   bench_fast_threads scaling    the scaling table only
//   bench_fast_threads scaling N5 N4 steps   one row of it
//   bench_fast_threads concurrent N5 N4 steps p   the host's bound at p threads
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "kernel_fast/driver.hpp"
#include "tests/support/fixtures.hpp"
#include "varnholt/fast_kernel.hpp"

namespace {

using varnholt::testing::Dims;

struct Call {
  Dims d;
  varnholt::testing::Problem p;
  std::vector<double> out[4];

  explicit Call(const Dims& dims)
      : d(dims), p(varnholt::testing::random_problem(dims, 1, true, 1.0 / dims.N5)) {
    for (int k = 0; k < 4; ++k)
      out[k].assign(static_cast<std::size_t>(d.rows() * d.slots() * power(d, k + 1)), 0.0);
  }

  void run(int threads) {
    varnholt::fast::run(varnholt::thirteen_input_problem(
        out[0].data(), out[1].data(), out[2].data(), out[3].data(), p.in[0].data(), p.in[1].data(),
        p.in[2].data(), p.in[3].data(), p.in[4].data(), p.in[5].data(), p.in[6].data(),
        p.in[7].data(), d.N1, d.N2, d.N3, d.N4, d.N5,
        varnholt::KernelOptions{varnholt::best_isa(), varnholt::Route::by_size, 0}, threads));
  }

  // Median seconds of a call: at least five calls and about a fifth of a second of them.
  double median(int threads) {
    run(threads);
    std::vector<double> t;
    double total = 0;
    while (t.size() < 5 || (total < 0.2 && t.size() < 1000)) {
      const auto a = std::chrono::steady_clock::now();
      run(threads);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
      t.push_back(s);
      total += s;
    }
    std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
    return t[t.size() / 2];
  }
};

Dims dims(std::int64_t N5, std::int64_t N4, std::int64_t steps) {
  Dims d;
  d.N1 = steps;
  d.N2 = 0;
  d.N3 = 4;
  d.N4 = N4;
  d.N5 = N5;
  return d;
}

int default_for(const Dims& d) {
  return varnholt::fast::default_threads(d.N1, d.N2, d.N3, d.N4, d.N5);
}

void grid() {
  std::printf("| N5 | N4 | steps | default threads | 1 thread | default | default / 1 thread |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  double worst = 0;
  for (std::int64_t N5 : {1, 2, 4, 8, 12, 16, 20, 24})
    for (std::int64_t N4 : {1, 4, 16, 64, 256})
      for (std::int64_t steps : {1, 3, 10}) {
        const Dims d = dims(N5, N4, steps);
        // Outputs beyond 1.5 GB are left out on this shared host.
        if (d.rows() * d.slots() * power(d, 4) * 8.0 > 1.5e9) continue;
        Call c(d);
        const int threads = default_for(d);
        const double one = c.median(1);
        const double dflt = threads == 1 ? one : c.median(threads);
        worst = std::max(worst, dflt / one);
        std::printf("| %lld | %lld | %lld | %d | %.3g ms | %.3g ms | %.2f |\n",
                    static_cast<long long>(N5), static_cast<long long>(N4),
                    static_cast<long long>(steps), threads, 1e3 * one, 1e3 * dflt, dflt / one);
        std::fflush(stdout);
      }
  std::printf("\nworst default / 1 thread: %.2f\n\n", worst);
}

void scaling(const std::vector<std::array<std::int64_t, 3>>& sizes) {
  const int counts[] = {1, 2, 4, 8, 15};
  std::printf("| N5 | N4 | steps |");
  for (int t : counts)
    std::printf(" %d |", t);
  std::printf(" efficiency at 8 | default (threads) |\n|---|---|---|");
  for (int i = 0; i < 7; ++i)
    std::printf("---|");
  std::printf("\n");
  for (const auto& s : sizes) {
    const Dims d = dims(s[0], s[1], s[2]);
    Call c(d);
    std::printf("| %lld | %lld | %lld |", static_cast<long long>(s[0]),
                static_cast<long long>(s[1]), static_cast<long long>(s[2]));
    double t[5];
    for (int i = 0; i < 5; ++i) {
      t[i] = c.median(counts[i]);
      std::printf(" %.3g ms |", 1e3 * t[i]);
      std::fflush(stdout);
    }
    const int dflt = default_for(d);
    std::printf(" %.0f%% | %.3g ms (%d) |\n", 100 * t[0] / (8 * t[3]), 1e3 * c.median(dflt), dflt);
  }
  std::printf("\n");
}

// The host's own bound on sharing a call among p members: p independent one-thread calls of
// N4/p rows each (a member's share), run at the same time on p threads with nothing shared,
// against one such call alone. What they lose is lost to the machine (cores that share
// execution units or memory bandwidth with others), not to the team.
void concurrent(std::int64_t N5, std::int64_t N4, std::int64_t steps, int p) {
  const Dims d = dims(N5, (N4 + p - 1) / p, steps);
  std::vector<std::unique_ptr<Call>> calls;
  for (int i = 0; i < p; ++i)
    calls.push_back(std::make_unique<Call>(d));
  const double alone = calls[0]->median(1);
  std::vector<double> t;
  for (int round = 0; round < 15; ++round) {
    const auto a = std::chrono::steady_clock::now();
    std::vector<std::thread> team;
    for (int i = 1; i < p; ++i)
      team.emplace_back([&, i] { calls[static_cast<std::size_t>(i)]->run(1); });
    calls[0]->run(1);
    for (auto& m : team)
      m.join();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
  }
  std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
  std::printf(
      "N5 = %lld, N4 = %lld, %lld step(s): one share of %lld rows alone %.3g ms, %d shares "
      "at once %.3g ms: bound on the efficiency at %d threads %.0f%%\n",
      static_cast<long long>(N5), static_cast<long long>(N4), static_cast<long long>(steps),
      static_cast<long long>(d.N4), 1e3 * alone, p, 1e3 * t[t.size() / 2], p,
      100 * alone / t[t.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  const bool all = argc < 2;
  if (all || std::strcmp(argv[1], "grid") == 0) grid();
  if (all || std::strcmp(argv[1], "scaling") == 0) {
    std::vector<std::array<std::int64_t, 3>> sizes = {{12, 64, 1}, {16, 64, 1},  {20, 64, 1},
                                                      {20, 64, 3}, {20, 256, 1}, {24, 64, 1}};
    if (argc == 5) sizes = {{std::atoll(argv[2]), std::atoll(argv[3]), std::atoll(argv[4])}};
    scaling(sizes);
  }
  if (all) {
    for (int p : {2, 4, 8})
      concurrent(20, 256, 1, p);
  } else if (argc == 6 && std::strcmp(argv[1], "concurrent") == 0) {
    concurrent(std::atoll(argv[2]), std::atoll(argv[3]), std::atoll(argv[4]), std::atoi(argv[5]));
  }
  return 0;
}

// Timings of the fast kernel: one call of N1 steps (N2 = 0, N3 = 4, N4 = 64) at several N5 and
// thread counts, with the instruction set the processor runs, and the single-threaded portable
// path for comparison. Setup (tables, packing, allocation) is part of every call.
#include <benchmark/benchmark.h>

#include "kernel_fast/driver.hpp"
#include "tests/support/fixtures.hpp"

namespace {

using varnholt::fast::Isa;

void run(benchmark::State& state, Isa isa) {
  varnholt::testing::Dims d;
  d.N5 = state.range(0);
  d.N1 = state.range(1);
  d.N2 = 0;
  d.N3 = 4;
  d.N4 = 64;
  const int threads = static_cast<int>(state.range(2));
  const auto p = varnholt::testing::random_problem(d, 1, true, 1.0 / static_cast<double>(d.N5));
  std::vector<double> out[4];
  std::int64_t cols = 1;
  for (int k = 0; k < 4; ++k) {
    cols *= d.N5;
    out[k].assign(static_cast<std::size_t>(d.N4 * d.slots() * cols), 0.0);
  }
  for (auto _ : state) {
    varnholt::fast::run_kernel(out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                               p.in[0].data(), p.in[1].data(), p.in[2].data(), p.in[3].data(),
                               p.in[4].data(), p.in[5].data(), p.in[6].data(), p.in[7].data(), d.N1,
                               d.N2, d.N3, d.N4, d.N5, threads, isa);
    benchmark::DoNotOptimize(out[3].data());
    benchmark::ClobberMemory();
  }
  state.counters["s_per_step"] =
      benchmark::Counter(static_cast<double>(d.N1), benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_FastKernel(benchmark::State& state) {
  run(state, varnholt::fast::best_isa());
}
void BM_FastKernelPortable(benchmark::State& state) {
  run(state, Isa::portable);
}

// Arguments: N5, steps N1, threads.
BENCHMARK(BM_FastKernel)
    ->ArgNames({"N5", "steps", "threads"})
    ->Args({12, 1, 1})
    ->Args({16, 1, 1})
    ->Args({20, 1, 1})
    ->Args({12, 3, 1})
    ->Args({16, 3, 1})
    ->Args({20, 3, 1})
    ->Args({20, 3, 2})
    ->Args({20, 3, 4})
    ->Args({20, 3, 8})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FastKernelPortable)
    ->ArgNames({"N5", "steps", "threads"})
    ->Args({20, 3, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

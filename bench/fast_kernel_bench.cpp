// Timings of the fast kernel at N3 = 4, N4 = 64, several N5 and thread counts, with the
// instruction set the processor runs (and the single-threaded portable path for comparison):
//   BM_FastKernel  the thirteen-input call of N1 steps (N2 = 0): setup (tables, packing,
//                  allocation), the steps, every slot of the full outputs with all arrangements;
//   BM_FastStep    the sorted-state entry running the same steps and storing only the last
//                  state, packed: (time of three steps - time of one step) / 2 is one step alone;
//   BM_FastStepAvx2  the same on the AVX2 path, where the processor has a wider one.
// Rates count the multiply-add pairs one step performs (step_pairs). The closing table puts the
// call time per step beside the step alone, both against the machine's rate for separate
// multiply and add (peak_probe.cpp).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/current_bench.hpp"
#include "kernel_fast/driver.hpp"
#include "kernel_fast/propagate.hpp"
#include "tests/support/fixtures.hpp"

namespace {

using varnholt::Isa;

// Multiply-add pairs of one order-four step per row, as the fast kernel's block products
// perform them, with P2, P3, P4 the sorted pairs, triples and quadruples:
//   f1[x], f1[G2], f1[G3]                      n*n + n*P2 + n*P3
//   D1, B1, P1, R, B2                          n^3 + 4*n^2*P2
//   f2[x,x], f3[x,x,x]                         n*P2 + n*P3
//   A1, A2, A3, f4[x,x,x,x]                    n^2*P3 + n*P2^2 + n^2*P3 + n*P4
// and the terms of the order-four sum, formed once per first index i with m = n - i indices
// from i on, Pm = m(m+1)/2 pairs and Tm = m(m+1)(m+2)/6 triples among them:
//   C both ways, Q, E of other indices         n*(m*Pm + m*Pm + (m*Pm - m(m-1)/2) + (m-1)*Pm)
//   E(i | .), f1[G4]                           2*n*Tm
double step_pairs(std::int64_t n, std::int64_t rows) {
  const double N = static_cast<double>(n);
  const double P2 = N * (N + 1) / 2, P3 = P2 * (N + 2) / 3, P4 = P3 * (N + 3) / 4;
  double per_row = N * N + N * P2 + N * P3 + N * N * N + 4 * N * N * P2 + N * P2 + N * P3 +
                   2 * N * N * P3 + N * P2 * P2 + N * P4;
  for (std::int64_t i = 0; i < n; ++i) {
    const double m = static_cast<double>(n - i), Pm = m * (m + 1) / 2, Tm = Pm * (m + 2) / 3;
    per_row += N * (3 * m * Pm - m * (m - 1) / 2 + (m - 1) * Pm + 2 * Tm);
  }
  return per_row * static_cast<double>(rows);
}

constexpr std::int64_t kRows = 64;

void run(benchmark::State& state, Isa isa) {
  varnholt::testing::Dims d;
  d.N5 = state.range(0);
  d.N1 = state.range(1);
  d.N2 = 0;
  d.N3 = 4;
  d.N4 = kRows;
  const int threads = static_cast<int>(state.range(2));
  const auto p = varnholt::testing::random_problem(d, 1, true, 1.0 / static_cast<double>(d.N5));
  std::vector<double> out[4];
  std::int64_t cols = 1;
  for (int k = 0; k < 4; ++k) {
    cols *= d.N5;
    out[k].assign(static_cast<std::size_t>(d.N4 * d.slots() * cols), 0.0);
  }
  for (auto _ : state) {
    varnholt::fast::run(varnholt::thirteen_input_problem(
        out[0].data(), out[1].data(), out[2].data(), out[3].data(), p.in[0].data(), p.in[1].data(),
        p.in[2].data(), p.in[3].data(), p.in[4].data(), p.in[5].data(), p.in[6].data(),
        p.in[7].data(), d.N1, d.N2, d.N3, d.N4, d.N5,
        varnholt::KernelOptions{isa, varnholt::Route::by_size, 0}, threads));
    benchmark::DoNotOptimize(out[3].data());
    benchmark::ClobberMemory();
  }
  state.counters["s_per_step"] =
      benchmark::Counter(static_cast<double>(d.N1), benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
  state.counters["pairs_per_s"] =
      benchmark::Counter(step_pairs(d.N5, d.N4) * static_cast<double>(d.N1),
                         benchmark::Counter::kIsIterationInvariantRate);
}

void step(benchmark::State& state, Isa isa) {
  varnholt::testing::Dims d;
  d.N5 = state.range(0);
  d.N1 = state.range(1);
  d.N4 = kRows;
  const auto p = varnholt::testing::random_problem(d, 1, true, 1.0 / static_cast<double>(d.N5));
  varnholt::fast::SortedStateCall c;
  c.N4 = d.N4;
  c.n = d.N5;
  c.order = 4;
  const std::int64_t steps = d.N1;
  c.runs = steps;
  c.keep = &steps;
  c.slots = 1;
  c.D_packed = true;
  c.context = varnholt::call_context(isa, static_cast<int>(state.range(2)));
  std::vector<double> out[5];
  double tuples = 1;
  for (int k = 1; k <= 4; ++k) {
    c.F[k] = p.in[k - 1].data();
    c.G[k] = p.in[3 + k].data();
    tuples = tuples * static_cast<double>(d.N5 + k - 1) / k;
    out[k].assign(static_cast<std::size_t>(tuples) * static_cast<std::size_t>(d.N4), 0.0);
    c.D[k] = out[k].data();
  }
  for (auto _ : state) {
    varnholt::fast::run_sorted_state(c);
    benchmark::DoNotOptimize(out[4].data());
    benchmark::ClobberMemory();
  }
}

void BM_FastStep(benchmark::State& state) {
  step(state, varnholt::best_isa());
}
// The AVX2 path where the processor has a wider one, for the comparison.
void BM_FastStepAvx2(benchmark::State& state) {
  step(state, Isa::avx2);
}

void BM_FastKernel(benchmark::State& state) {
  run(state, varnholt::best_isa());
}
// The whole call on the AVX2 path, as on a processor without AVX-512.
void BM_FastKernelAvx2(benchmark::State& state) {
  run(state, Isa::avx2);
}
void BM_FastKernelPortable(benchmark::State& state) {
  run(state, Isa::portable);
}

const int kSizes[] = {12, 16, 20, 24};
const int kThreads[] = {1, 8};

void sizes(benchmark::internal::Benchmark* b) {
  for (int n5 : kSizes)
    for (int threads : kThreads)
      for (int steps : {1, 3})
        b->Args({n5, steps, threads});
  for (int threads : {2, 4})
    b->Args({20, 3, threads});
  // The machine is shared: each case is repeated and its fastest repetition kept.
  b->Repetitions(5)
      ->ComputeStatistics(
          "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->DisplayAggregatesOnly(true);
}

// The sizes on one thread, where the processor has a path wider than AVX2 (none elsewhere).
void one_thread_sizes(benchmark::internal::Benchmark* b) {
  if (varnholt::best_isa() != Isa::avx512) return;
  for (int n5 : kSizes)
    for (int steps : {1, 3})
      b->Args({n5, steps, 1});
  b->Repetitions(5)
      ->ComputeStatistics(
          "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
      ->DisplayAggregatesOnly(true);
}

// Arguments: N5, steps N1, threads.
BENCHMARK(BM_FastKernel)
    ->ArgNames({"N5", "steps", "threads"})
    ->Apply(sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FastStep)
    ->ArgNames({"N5", "steps", "threads"})
    ->Apply(sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FastStepAvx2)
    ->ArgNames({"N5", "steps", "threads"})
    ->Apply(one_thread_sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FastKernelAvx2)
    ->ArgNames({"N5", "steps", "threads"})
    ->Apply(one_thread_sizes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FastKernelPortable)
    ->ArgNames({"N5", "steps", "threads"})
    ->Args({20, 3, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Seconds per iteration by benchmark name (the fastest repetition under "..._min"), for the
// closing table.
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      seconds[r.benchmark_name()] =
          r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    ConsoleReporter::ReportRuns(runs);
  }
};

// peak: the rate of the vectors of the path the kernel takes; peak_avx2 that of 256-bit ones
// (the same where AVX2 is the widest path).
void print_table(const Collector& c, double peak, double peak_avx2) {
  auto get = [&](const char* bm, int n5, int steps, int threads) {
    const std::string name = std::string(bm) + "/N5:" + std::to_string(n5) +
                             "/steps:" + std::to_string(steps) +
                             "/threads:" + std::to_string(threads) + "/repeats:5/real_time_min";
    auto it = c.seconds.find(name);
    return it == c.seconds.end() ? 0.0 : it->second;
  };
  // One step alone: (three steps - one step) / 2; 0 where either was not run.
  auto step_time = [&](const char* bm, int n5, int threads) {
    const double three = get(bm, n5, 3, threads), one = get(bm, n5, 1, threads);
    return three > 0 && one > 0 ? (three - one) / 2 : 0.0;
  };
  auto percent = [](double pairs, double seconds, double rate) {
    return seconds > 0 ? 100 * pairs / seconds / rate : 0.0;
  };
  std::printf(
      "\nPeak (separate multiply and add, one core): %.3g pairs/s with the vectors of the "
      "%s path, %.3g with 256-bit vectors\n",
      peak, varnholt::isa_name(varnholt::best_isa()), peak_avx2);
  std::printf("%4s %7s %12s %12s %12s %10s %10s %12s %10s\n", "N5", "threads", "pairs/step",
              "call s/step", "step s", "call %peak", "step %peak", "avx2 step s", "avx2 %peak");
  for (int n5 : kSizes)
    for (int threads : kThreads) {
      const double call = get("BM_FastKernel", n5, 3, threads) / 3;  // 0 where not run
      const double step = step_time("BM_FastStep", n5, threads);
      const double avx2 = step_time("BM_FastStepAvx2", n5, threads);
      const double pairs = step_pairs(n5, kRows);
      const double cores = threads;
      std::printf("%4d %7d %12.4g %12.4g %12.4g %9.0f%% %9.0f%% %12.4g %9.0f%%\n", n5, threads,
                  pairs, call, step, percent(pairs, call, peak * cores),
                  percent(pairs, step, peak * cores), avx2,
                  percent(pairs, avx2, peak_avx2 * cores));
    }
  std::printf("(on several threads %%peak is against the peak times the thread count)\n");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const double peak_avx2 = varnholt::bench::measured_peak_pairs_per_second();
  const double peak = varnholt::best_isa() == Isa::avx512
                          ? varnholt::bench::measured_peak_pairs_per_second_avx512()
                          : peak_avx2;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  print_table(collector, peak, peak_avx2);
  benchmark::Shutdown();
  return 0;
}

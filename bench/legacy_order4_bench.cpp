// The legacy kernel at order four, one step (N1 = 1, N2 = 0): the fast kernel timed by the
// benchmark loop, the plain form (reference model) timed once per size in the same run, and their
// ratio. The plain form costs about N5^8 per row and step; from N5 = 12 on it is timed on the
// first row alone and scaled by N4 (rows are independent and cost the same), reported as
// "reference_rows" = 1.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "kernel_legacy/driver.hpp"
#include "tests/reference/legacy_row_state.hpp"
#include "varnholt/moment_kernel.hpp"

namespace {

using varnholt::MomentKernelFn;

struct Call {
  std::int64_t N1 = 1, N2 = 0, N3 = 4, N4, N5;
  std::vector<double> in[8];
  std::vector<double> out[4];

  Call(std::int64_t rows, std::int64_t vars) : N4(rows), N5(vars) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
    };
    std::int64_t entries = 1;
    for (int k = 0; k < 4; ++k) {
      entries *= vars;
      in[k].resize(rows * entries);
      in[4 + k].resize(vars * entries);
      out[k].assign(rows * entries, 0.0);
    }
    for (auto& array : in)
      for (double& x : array)
        x = next();
  }

  void run(MomentKernelFn* kernel) {
    kernel(out[0].data(), out[1].data(), out[2].data(), out[3].data(), in[0].data(), in[1].data(),
           in[2].data(), in[3].data(), in[4].data(), in[5].data(), in[6].data(), in[7].data(), N1,
           N2, N3, N4, N5);
  }
  void run_legacy(const varnholt::KernelOptions& options) {
    varnholt::legacy::run(varnholt::thirteen_input_problem(
        out[0].data(), out[1].data(), out[2].data(), out[3].data(), in[0].data(), in[1].data(),
        in[2].data(), in[3].data(), in[4].data(), in[5].data(), in[6].data(), in[7].data(), N1, N2,
        N3, N4, N5, options));
  }
};

double seconds_of(Call& call, MomentKernelFn* kernel) {
  const auto start = std::chrono::steady_clock::now();
  call.run(kernel);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of one plain-form call on all N4 rows (measured, or scaled from one row), and the rows
// actually run.
std::pair<double, std::int64_t> reference_seconds(std::int64_t N5, std::int64_t N4) {
  static std::map<std::pair<std::int64_t, std::int64_t>, std::pair<double, std::int64_t>>
      cache;  // by (N5, rows run)
  const std::int64_t rows = N5 >= 12 ? 1 : N4;
  const auto key = std::make_pair(N5, rows);
  if (auto it = cache.find(key); it == cache.end()) {
    Call call(rows, N5);
    // Best of a few runs while they are short.
    double best = seconds_of(call, &varnholt::reference::legacy::MOMENTKERNEL);
    for (double spent = best; spent < 0.5;) {
      const double s = seconds_of(call, &varnholt::reference::legacy::MOMENTKERNEL);
      best = std::min(best, s);
      spent += s;
    }
    cache[key] = {best, rows};
  }
  return {cache[key].first * static_cast<double>(N4 / rows), rows};
}

void LegacyOrderFour(benchmark::State& state, varnholt::Isa isa) {
  const std::int64_t N5 = state.range(0), N4 = state.range(1);
  const auto [reference, reference_rows] = reference_seconds(N5, N4);
  Call call(N4, N5);
  varnholt::KernelOptions options = varnholt::default_options();
  options.isa = isa;
  for (auto _ : state) {
    call.run_legacy(options);
    benchmark::DoNotOptimize(call.out[3].data());
    benchmark::ClobberMemory();
  }
  // Seconds per iteration of the fast kernel, from the benchmark's own clock.
  state.counters["fast_s"] = benchmark::Counter(
      1.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["reference_s"] = reference;
  state.counters["reference_rows"] = static_cast<double>(reference_rows);
  state.counters["speedup"] =
      benchmark::Counter(reference, benchmark::Counter::kIsIterationInvariantRate);
}

void sizes(benchmark::internal::Benchmark* b) {
  b->ArgNames({"N5", "N4"})
      ->ArgsProduct({{4, 8, 12, 16}, {1, 16, 64}})
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("LegacyOrderFour/portable", LegacyOrderFour, varnholt::Isa::portable)
      ->Apply(sizes);
  if (varnholt::avx2_available())
    benchmark::RegisterBenchmark("LegacyOrderFour/avx2", LegacyOrderFour, varnholt::Isa::avx2)
        ->Apply(sizes);
  if (varnholt::avx512_available())
    benchmark::RegisterBenchmark("LegacyOrderFour/avx512", LegacyOrderFour, varnholt::Isa::avx512)
        ->Apply(sizes);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

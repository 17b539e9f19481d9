// Current kernel benchmarks: one order-four step (N1 = 1, N2 = 0, N3 = 4) of the plain form and
// of the fast kernel, single-threaded OpenBLAS dgemm on the dominant product's shape
// (N4 x N5^4)(N5^4 x T), the machine's multiply-add peak, and a tiny call through the host next
// to an empty one. At the end a table puts the figures of this one run side by side.
//
// Rates count the order-four stage's pairs N4*T*(N5^4 + 3N5^3 + 3N5^2 + N5), T = number of sorted
// four-tuples.
#include "bench/current_bench.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "kernel_current/driver.hpp"
#include "standin/mex_host.hpp"
#include "tests/reference/reference_kernel.hpp"
#include "varnholt/moment_kernel.hpp"

#if defined(VARNHOLT_HAVE_OPENBLAS)
extern "C" {
// Declared by hand, so no BLAS header is needed. dgemm_ follows the Fortran convention: each
// argument is a pointer and matrices are stored by columns.
void openblas_set_num_threads(int);
void dgemm_(const char* ta, const char* tb, const int* m, const int* n, const int* k,
            const double* alpha, const double* a, const int* lda, const double* b, const int* ldb,
            const double* beta, double* c, const int* ldc);
}
#endif

namespace varnholt::bench {

namespace {

// Multiplies k times, so k = 0 gives 1. Overflow is not checked; the largest use here is 16^5 =
// 1048576.
std::int64_t ipow(std::int64_t b, int k) {
  std::int64_t r = 1;
  for (int i = 0; i < k; ++i)
    r *= b;
  return r;
}
// Counts non-decreasing four-tuples of n5 indices, the binomial C(n5 + 3, 4). A product of four
// consecutive integers is a multiple of 24, so the division is exact: n5 = 4 gives 840 / 24 = 35.
std::int64_t tuples4(std::int64_t n5) {
  return n5 * (n5 + 1) * (n5 + 2) * (n5 + 3) / 24;
}
// For n5 = 4, n4 = 1 this is 35 * (256 + 192 + 48 + 4) = 17500 pairs.
double order4_pairs(std::int64_t n5, std::int64_t n4) {
  return double(n4) * double(tuples4(n5)) *
         double(ipow(n5, 4) + 3 * ipow(n5, 3) + 3 * ipow(n5, 2) + n5);
}

// Values in [-0.5, 0.5) from a fixed-seed generator.
std::vector<double> values(std::int64_t n, std::uint64_t seed) {
  std::vector<double> v(static_cast<std::size_t>(n));
  std::uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
  for (double& x : v) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    // The shift keeps the top 53 bits, which a double holds exactly, so the quotient lies in [0,
    // 1) before 0.5 is taken off.
    x = double(s >> 11) / double(std::uint64_t{1} << 53) - 0.5;
  }
  return v;
}

// Owns the arrays of one kernel call, so that repeated runs reuse the same memory and no
// allocation of these arrays is timed.
struct Call {
  std::int64_t N1, N2, N3, N4, N5;
  std::vector<double> in[8], out[4];
  Call(std::int64_t n1, std::int64_t n2, std::int64_t n3, std::int64_t n4, std::int64_t n5)
      : N1(n1), N2(n2), N3(n3), N4(n4), N5(n5) {
    // Fills in[0..3] with n4 * n5^k values and in[4..7] with n5^(k+1). Seeds 1 to 4 and 11 to 14
    // keep the eight streams distinct. With n5 = 2, n4 = 1 and k = 4 the sizes are 16 and 32.
    for (int k = 1; k <= 4; ++k) {
      in[k - 1] = values(n4 * ipow(n5, k), k);
      in[k + 3] = values(ipow(n5, k + 1), 10 + k);
      // There is one slot per step of n1 + n2, so the outputs are empty when both are zero.
      out[k - 1].assign(static_cast<std::size_t>(n4 * (n1 + n2) * ipow(n5, k)), 0.0);
    }
  }
  void run(MomentKernelFn* kernel) {
    kernel(out[0].data(), out[1].data(), out[2].data(), out[3].data(), in[0].data(), in[1].data(),
           in[2].data(), in[3].data(), in[4].data(), in[5].data(), in[6].data(), in[7].data(), N1,
           N2, N3, N4, N5);
  }
};

void order4_step(benchmark::State& state, MomentKernelFn* kernel) {
  // The benchmark arguments come in the order N5, N4, the reverse of their order in the kernel's
  // parameter list.
  const std::int64_t n5 = state.range(0), n4 = state.range(1);
  Call call(1, 0, 4, n4, n5);
  for (auto _ : state) {
    call.run(kernel);
    benchmark::DoNotOptimize(call.out[3].data());
  }
  state.counters["pairs/s"] = benchmark::Counter(order4_pairs(n5, n4) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

// The kernel on one instruction-set path (the library takes the widest the processor runs).
template <Isa isa>
void on_path(double* O1, double* O2, double* O3, double* O4, const double* I1, const double* I2,
             const double* I3, const double* I4, const double* I5, const double* I6,
             const double* I7, const double* I8, const std::int64_t& N1, const std::int64_t& N2,
             const std::int64_t& N3, const std::int64_t& N4, const std::int64_t& N5) {
  // The path is a template parameter, so each instance is a plain function whose address fits
  // MomentKernelFn; a lambda capturing the path would not convert to one.
  KernelOptions options = default_options();
  options.isa = isa;
  current::run(varnholt::thirteen_input_problem(O1, O2, O3, O4, I1, I2, I3, I4, I5, I6, I7, I8, N1,
                                                N2, N3, N4, N5, options));
}
void BM_exact_avx512(benchmark::State& s) {
  order4_step(s, &on_path<Isa::avx512>);
}
void BM_exact_avx2(benchmark::State& s) {
  order4_step(s, &on_path<Isa::avx2>);
}

void BM_reference_order4(benchmark::State& s) {
  order4_step(s, &reference::current::MOMENTKERNEL);
}
// "Fast" here and in the table means the library entry current::MOMENTKERNEL, not the kernel in
// varnholt::fast.
void BM_fast_order4(benchmark::State& s) {
  order4_step(s, &current::MOMENTKERNEL);
}

#if defined(VARNHOLT_HAVE_OPENBLAS)
void BM_dgemm(benchmark::State& state) {
  openblas_set_num_threads(1);
  const int n5 = int(state.range(0)), m = int(state.range(1));
  // Both fit an int at the sizes used. At N5 = 16, k = 65536 and n = 3876, so b alone holds about
  // 254 million doubles, some 2 GB, whatever N4 is.
  const int k = int(ipow(n5, 4)), n = int(tuples4(n5));
  const std::vector<double> a = values(std::int64_t(m) * k, 1), b = values(std::int64_t(k) * n, 2);
  std::vector<double> c(std::size_t(m) * n);
  const double one = 1, zero = 0;
  for (auto _ : state) {
    // With beta zero, c is overwritten and not accumulated, so each iteration does the same work.
    dgemm_("N", "N", &m, &n, &k, &one, a.data(), &m, b.data(), &k, &zero, c.data(), &m);
    benchmark::DoNotOptimize(c.data());
  }
  // Counts only the N5^4 term, while order4_pairs also counts the lower powers: at N5 = 4 that is
  // 256 against 500 pairs per tuple and row.
  state.counters["pairs/s"] = benchmark::Counter(double(m) * n * k * double(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
#endif

// Through the host as the platform calls the library: N5 = 2, N4 = 1, N3 = 4, three slots,
// against a call with N1 = N2 = 0.
void host_call(benchmark::State& state, bool empty) {
  standin::MexLibrary lib(std::string(VARNHOLT_HOST_DIR) + "/Varnholt_v3_Mex.so");
  Call call(empty ? 0 : 3, 0, 4, 1, 2);
  std::vector<standin::Array> inputs;
  // The eight arrays go in as columns and the five dimensions follow as scalars, which makes the
  // thirteen inputs in the kernel's order.
  for (int k = 0; k < 8; ++k)
    inputs.push_back(standin::make_double({std::int64_t(call.in[k].size()), 1}, call.in[k]));
  const double dims[5] = {double(call.N1), double(call.N2), double(call.N3), double(call.N4),
                          double(call.N5)};
  for (double d : dims)
    inputs.push_back(standin::make_scalar(d));
  // These are raw handles taken from inputs, which must stay alive and unchanged while the loop
  // runs.
  std::vector<MxArray*> handles;
  for (auto& a : inputs)
    handles.push_back(a.get());
  for (auto _ : state) {
    // The result is destroyed at the end of each iteration, so releasing it is part of the
    // measured time.
    standin::CallResult r = lib.call(4, handles);
    if (!r.ok) state.SkipWithError(r.error_message.c_str());
    benchmark::DoNotOptimize(r.outputs.data());
  }
}
void BM_host_tiny_call(benchmark::State& s) {
  host_call(s, false);
}
void BM_host_empty_call(benchmark::State& s) {
  host_call(s, true);
}

// print_table loops over the same N5 and N4 values; a size changed in one place only leaves zeros
// in the table or a timing out of it.
void order4_sizes(benchmark::internal::Benchmark* b) {
  for (int n5 : {4, 8, 12, 16})
    for (int n4 : {1, 16, 64})
      b->Args({n5, n4});
}

// The sizes of the table against dgemm on both paths.
constexpr int kExactN5[] = {8, 12, 16};
constexpr int kExactN4[] = {16, 64, 256};
void exact_sizes(benchmark::internal::Benchmark* b) {
  for (int n5 : kExactN5)
    for (int n4 : kExactN4)
      b->Args({n5, n4});
}
// dgemm at every size of either table.
void dgemm_sizes(benchmark::internal::Benchmark* b) {
  // order4_sizes already covers N4 = 16 and 64 of the exact sizes, so only 256 is added and no
  // size is registered twice.
  order4_sizes(b);
  for (int n5 : kExactN5)
    b->Args({n5, 256});
}

// Collects seconds per iteration by benchmark name for the closing table.
class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      // The library appends settings to the name. Cutting them turns
      // "BM_dgemm/8/16/min_time:0.300" into "BM_dgemm/8/16", the key print_table builds.
      std::string name = r.benchmark_name();
      for (const char* suffix : {"/min_time:", "/iterations:"})
        if (auto at = name.find(suffix); at != std::string::npos) name.erase(at);
      // The reported time is in the benchmark's own unit: 250 ms divided by the multiplier 1000 is
      // stored as 0.25.
      seconds[name] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
    }
    // Passing the runs on keeps the usual console output, as this reporter takes the place of the
    // default one.
    ConsoleReporter::ReportRuns(runs);
  }
};

void print_table(const Collector& c, double peak) {
  // Gives 0 for a benchmark that did not run, for example when filtered out or built without
  // OpenBLAS; the divisions below test for it.
  auto get = [&](const std::string& name) {
    auto it = c.seconds.find(name);
    return it == c.seconds.end() ? 0.0 : it->second;
  };
  std::printf("\nPeak (separate multiply and add): %.3g pairs/s\n", peak);
  std::printf("%4s %4s %12s %12s %8s %11s %7s %11s %9s\n", "N5", "N4", "reference s", "fast s",
              "ratio", "fast pr/s", "%peak", "dgemm pr/s", "fast/dgemm");
  for (int n5 : {4, 8, 12, 16})
    for (int n4 : {1, 16, 64}) {
      const std::string args = "/" + std::to_string(n5) + "/" + std::to_string(n4);
      const double ref = get("BM_reference_order4" + args), fast = get("BM_fast_order4" + args);
      const double gemm = get("BM_dgemm" + args);
      const double rate = fast > 0 ? order4_pairs(n5, n4) / fast : 0;
      const double gemm_pairs = double(n4) * double(tuples4(n5)) * double(ipow(n5, 4));
      // The last column is kernel time over dgemm time, so smaller is better for the kernel. The
      // second table prints the inverse, where larger is better.
      std::printf("%4d %4d %12.4g %12.4g %8.1f %11.3g %6.0f%% %11.3g %9.2f\n", n5, n4, ref, fast,
                  fast > 0 ? ref / fast : 0, rate, 100 * rate / peak,
                  gemm > 0 ? gemm_pairs / gemm : 0, gemm > 0 ? fast / gemm : 0);
    }
  std::printf(
      "\nExact kernels against dgemm, one thread (time of dgemm on (N4 x N5^4)(N5^4 x T) / "
      "time of the kernel's step)\n");
  std::printf("%4s %4s %11s %11s %11s %13s %11s\n", "N5", "N4", "dgemm s", "avx512 s", "avx2 s",
              "dgemm/avx512", "dgemm/avx2");
  for (int n5 : kExactN5)
    for (int n4 : kExactN4) {
      const std::string args = "/" + std::to_string(n5) + "/" + std::to_string(n4);
      const double gemm = get("BM_dgemm" + args), wide = get("BM_exact_avx512" + args),
                   avx2 = get("BM_exact_avx2" + args);
      // Drops a row only if none of its three timings exists; a partly run row prints zeros in the
      // gaps.
      if (gemm == 0 && wide == 0 && avx2 == 0) continue;
      std::printf("%4d %4d %11.4g %11.4g %11.4g %13.2f %11.2f\n", n5, n4, gemm, wide, avx2,
                  wide > 0 ? gemm / wide : 0, avx2 > 0 ? gemm / avx2 : 0);
    }
  // Costs common to both calls cancel in the difference, leaving what the three slots add.
  const double tiny = get("BM_host_tiny_call"), empty = get("BM_host_empty_call");
  std::printf("host call: tiny %.2f us, empty %.2f us, difference %.2f us\n", tiny * 1e6,
              empty * 1e6, (tiny - empty) * 1e6);
}

}  // namespace

}  // namespace varnholt::bench

using namespace varnholt::bench;

// The reference is timed from a single iteration, so its figures are not averaged; the others
// repeat for at least 0.3 s.
BENCHMARK(BM_reference_order4)->Apply(order4_sizes)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_fast_order4)->Apply(order4_sizes)->Unit(benchmark::kMillisecond)->MinTime(0.3);
#if defined(VARNHOLT_HAVE_OPENBLAS)
BENCHMARK(BM_dgemm)->Apply(dgemm_sizes)->Unit(benchmark::kMillisecond)->MinTime(0.3);
#endif
BENCHMARK(BM_exact_avx512)->Apply(exact_sizes)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_exact_avx2)->Apply(exact_sizes)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(BM_host_tiny_call)->Unit(benchmark::kMicrosecond)->MinTime(0.3);
BENCHMARK(BM_host_empty_call)->Unit(benchmark::kMicrosecond)->MinTime(0.3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // This is the rate without 512-bit vectors, so %peak can pass 100 where the kernel takes the
  // AVX-512 path.
  const double peak = measured_peak_pairs_per_second();
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  // Must follow the run, which fills the collector.
  print_table(collector, peak);
  benchmark::Shutdown();
  return 0;
}

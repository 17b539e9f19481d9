// The floor of a call in the host: each library's kernel time in C++ with its outputs reused, and
// this machine's rate of first touch of fresh memory (4 KiB pages, and advised for huge pages),
// measured in the same run. bench/octave_call_bench.m reads these lines and sets them beside the
// time of the same calls in Octave.
//
//   bench_call_floor [FILE]    writes the lines to FILE (default: standard output)
// Lines: "kernel LIBRARY N5 N4 STEPS THREADS SECONDS USED" (median seconds; THREADS 0 is the
// library's default, USED the count it took), "first_touch PAGES BYTES_PER_S WORST_BYTES_PER_S".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <sys/mman.h>

#include "tests/support/fixtures.hpp"
#include "varnholt/fast_kernel.hpp"
#include "varnholt/moment_kernel.hpp"

namespace {

using varnholt::testing::Dims;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point a) {
  return std::chrono::duration<double>(Clock::now() - a).count();
}

// Median of at least five timings and about half a second of them, after one warm-up.
double median_of(const std::function<void()>& f) {
  f();
  std::vector<double> t;
  double total = 0;
  while (t.size() < 5 || (total < 0.5 && t.size() < 200)) {
    const auto a = Clock::now();
    f();
    t.push_back(seconds_since(a));
    total += t.back();
  }
  std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
  return t[t.size() / 2];
}

struct Case {
  const char* library;
  std::int64_t N5, N4, steps;
  int threads;  // 0: the library's default for the call
};

// Kernel calls of the sizes bench/octave_call_bench.m times in Octave (keep the two lists alike).
const Case kCases[] = {
    {"Varnholt_v3_Mex", 8, 16, 1, 1},    {"Varnholt_v3_Mex", 12, 16, 1, 1},
    {"Varnholt_v3_Mex", 12, 64, 1, 1},   {"Varnholt_Mex", 8, 16, 1, 1},
    {"Varnholt_Mex", 12, 16, 1, 1},      {"Varnholt_Mex", 12, 64, 1, 1},
    {"Varnholt_fast_Mex", 12, 64, 1, 1}, {"Varnholt_fast_Mex", 16, 64, 1, 1},
    {"Varnholt_fast_Mex", 20, 64, 1, 1}, {"Varnholt_fast_Mex", 24, 64, 1, 1},
    {"Varnholt_fast_Mex", 12, 64, 1, 0}, {"Varnholt_fast_Mex", 16, 64, 1, 0},
    {"Varnholt_fast_Mex", 20, 64, 1, 0}, {"Varnholt_fast_Mex", 24, 64, 1, 0},
};

int threads_of(const Case& c) {
  return c.threads > 0 ? c.threads : varnholt::fast::default_threads(c.steps, 0, 4, c.N4, c.N5);
}

double kernel_seconds(const Case& c) {
  Dims d;
  d.N1 = c.steps;
  d.N2 = 0;
  d.N3 = 4;
  d.N4 = c.N4;
  d.N5 = c.N5;
  const auto p = varnholt::testing::random_problem(d, 1, true, 1.0 / static_cast<double>(d.N5));
  std::vector<double> out[4];
  for (int k = 0; k < 4; ++k)
    out[k].assign(static_cast<std::size_t>(d.rows() * d.slots() * power(d, k + 1)), 0.0);
  const double* in[8];
  for (int k = 0; k < 8; ++k) in[k] = p.in[k].data();
  const int threads = threads_of(c);
  return median_of([&] {
    if (std::strcmp(c.library, "Varnholt_v3_Mex") == 0)
      varnholt::current::MOMENTKERNEL(out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                                      in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7],
                                      d.N1, d.N2, d.N3, d.N4, d.N5);
    else if (std::strcmp(c.library, "Varnholt_Mex") == 0)
      varnholt::legacy::MOMENTKERNEL(out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                                     in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], d.N1,
                                     d.N2, d.N3, d.N4, d.N5);
    else
      varnholt::fast::MOMENTKERNEL(out[0].data(), out[1].data(), out[2].data(), out[3].data(),
                                   in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], d.N1,
                                   d.N2, d.N3, d.N4, d.N5, threads);
  });
}

// One write of every double of a fresh 128 MiB mapping; median and slowest rate of 15.
void first_touch(bool huge, std::FILE* f) {
  constexpr std::size_t kBytes = std::size_t{128} << 20, kHuge = std::size_t{1} << 21;
  std::vector<double> rates;
  for (int r = 0; r < 15; ++r) {
    void* m = mmap(nullptr, kBytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                   -1, 0);
    if (m == MAP_FAILED) return;
    const auto base = reinterpret_cast<std::uintptr_t>(m);
    double* p = reinterpret_cast<double*>((base + kHuge - 1) / kHuge * kHuge);
    if (huge) madvise(p, kBytes, MADV_HUGEPAGE);
    const auto a = Clock::now();
    for (std::size_t i = 0; i < kBytes / sizeof(double); ++i) p[i] = static_cast<double>(i);
    rates.push_back(static_cast<double>(kBytes) / seconds_since(a));
    munmap(m, kBytes + kHuge);
  }
  std::sort(rates.begin(), rates.end());
  std::fprintf(f, "first_touch %s %.4g %.4g\n", huge ? "huge" : "4k", rates[rates.size() / 2],
               rates.front());
}

}  // namespace

int main(int argc, char** argv) {
  std::FILE* f = argc > 1 ? std::fopen(argv[1], "w") : stdout;
  if (f == nullptr) return 1;
  first_touch(false, f);
  first_touch(true, f);
  for (const Case& c : kCases) {
    std::fprintf(f, "kernel %s %lld %lld %lld %d %.6g %d\n", c.library,
                 static_cast<long long>(c.N5), static_cast<long long>(c.N4),
                 static_cast<long long>(c.steps), c.threads, kernel_seconds(c),
                 std::strcmp(c.library, "Varnholt_fast_Mex") == 0 ? threads_of(c) : 1);
    std::fflush(f);
  }
  if (f != stdout) std::fclose(f);
  return 0;
}

// The machine's rate for separate double multiply and add: twelve independent vector
// accumulators, each updated by a product and then a sum, as the product tiles do. Compiled with
// -mavx2 -mno-fma; without AVX2 it measures the two-lane SSE2 rate.
#include <chrono>
#include <cstdint>

#if defined(__AVX2__)
#include <immintrin.h>
#else
#include <emmintrin.h>
#endif

#include "bench/current_bench.hpp"

namespace varnholt::bench {

namespace {

#if defined(__AVX2__)
using Vec = __m256d;
constexpr int kLanes = 4;
inline Vec splat(double x) {
  return _mm256_set1_pd(x);
}
inline Vec mul(Vec a, Vec b) {
  return _mm256_mul_pd(a, b);
}
inline Vec add(Vec a, Vec b) {
  return _mm256_add_pd(a, b);
}
inline double first(Vec a) {
  return _mm256_cvtsd_f64(a);
}
#else
using Vec = __m128d;
constexpr int kLanes = 2;
inline Vec splat(double x) {
  return _mm_set1_pd(x);
}
inline Vec mul(Vec a, Vec b) {
  return _mm_mul_pd(a, b);
}
inline Vec add(Vec a, Vec b) {
  return _mm_add_pd(a, b);
}
inline double first(Vec a) {
  return _mm_cvtsd_f64(a);
}
#endif

double run_probe(std::int64_t iterations, double* sink) {
  Vec acc[12];
  for (int i = 0; i < 12; ++i)
    acc[i] = splat(1e-3 * i);
  Vec w0 = splat(1e-9), w1 = splat(-2e-9), w2 = splat(3e-9);
  const auto start = std::chrono::steady_clock::now();
  for (std::int64_t it = 0; it < iterations; ++it) {
    // Opaque to the compiler, so every product is formed anew: six distinct products of the
    // three factors per half round, twelve updates per round.
    for (int half = 0; half < 2; ++half) {
      asm volatile("" : "+x"(w0), "+x"(w1), "+x"(w2));
      Vec* a = acc + 6 * half;
      a[0] = add(a[0], mul(w0, w1));
      a[1] = add(a[1], mul(w0, w2));
      a[2] = add(a[2], mul(w1, w2));
      a[3] = add(a[3], mul(w0, w0));
      a[4] = add(a[4], mul(w1, w1));
      a[5] = add(a[5], mul(w2, w2));
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double s = 0;
  for (int i = 0; i < 12; ++i)
    s += first(acc[i]);
  *sink = s;
  return static_cast<double>(iterations) * 12 * kLanes / seconds;
}

}  // namespace

double measured_peak_pairs_per_second() {
  double best = 0, sink = 0;
  for (int round = 0; round < 5; ++round) {
    const double rate = run_probe(std::int64_t{40} << 20, &sink);
    if (rate > best) best = rate;
  }
  return sink == 12345.678 ? 0 : best;
}

}  // namespace varnholt::bench

// AVX2 tiles (compiled with -mavx2 -mno-fma -ffp-contract=off): every update is a separate
// vector multiply followed by a vector add, never a fused multiply-add, so each lane rounds
// exactly as the plain contraction does. Built without AVX2 (another processor family), the
// table holds the portable tiles.
#include "kernel_current/microkernel.hpp"
#include "kernel_current/panel_loops.hpp"

#if defined(__AVX2__)
#include <immintrin.h>

namespace varnholt::current {

namespace {

// Lanes across rows: a holds 8 rows per step, b 6 weights per step.
void rows_8x6(std::int64_t kc, const double* a, const double* b, double* c, std::int64_t ldc) {
  __m256d lo[6], hi[6];
  for (int n = 0; n < 6; ++n) {
    lo[n] = _mm256_loadu_pd(c + n * ldc);
    hi[n] = _mm256_loadu_pd(c + n * ldc + 4);
  }
  for (std::int64_t q = 0; q < kc; ++q) {
    const __m256d a_lo = _mm256_loadu_pd(a);
    const __m256d a_hi = _mm256_loadu_pd(a + 4);
#pragma GCC unroll 6
    for (int n = 0; n < 6; ++n) {
      const __m256d w = _mm256_broadcast_sd(b + n);
      lo[n] = _mm256_add_pd(lo[n], _mm256_mul_pd(w, a_lo));
      hi[n] = _mm256_add_pd(hi[n], _mm256_mul_pd(w, a_hi));
    }
    a += 8;
    b += 6;
  }
  for (int n = 0; n < 6; ++n) {
    _mm256_storeu_pd(c + n * ldc, lo[n]);
    _mm256_storeu_pd(c + n * ldc + 4, hi[n]);
  }
}

// Lanes across columns: a holds R rows per step, b 4*V weights per step; accumulator (r, v)
// holds columns 4v..4v+3 of row r.
template <int R, int V>
void cols_tile(std::int64_t kc, const double* a, const double* b, double* c, std::int64_t ldc) {
  __m256d acc[R][V];
  for (int r = 0; r < R; ++r)
    for (int v = 0; v < V; ++v) {
      const double* cv = c + 4 * v * ldc + r;
      acc[r][v] = _mm256_set_pd(cv[3 * ldc], cv[2 * ldc], cv[ldc], cv[0]);
    }
  for (std::int64_t q = 0; q < kc; ++q) {
    __m256d w[V];
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) w[v] = _mm256_loadu_pd(b + 4 * v);
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
      const __m256d x = _mm256_broadcast_sd(a + r);
#pragma GCC unroll 8
      for (int v = 0; v < V; ++v) acc[r][v] = _mm256_add_pd(acc[r][v], _mm256_mul_pd(w[v], x));
    }
    a += R;
    b += 4 * V;
  }
  for (int r = 0; r < R; ++r)
    for (int v = 0; v < V; ++v) {
      alignas(32) double lanes[4];
      _mm256_store_pd(lanes, acc[r][v]);
      double* cv = c + 4 * v * ldc + r;
      for (int u = 0; u < 4; ++u) cv[u * ldc] = lanes[u];
    }
}

}  // namespace

const TileKernels& avx2_tile_kernels() {
  static const TileKernels k = {rows_8x6,         cols_tile<1, 8>, cols_tile<2, 6>,
                                cols_tile<4, 3>,  scale_rows_loop, sum_of_four_loop};
  return k;
}

}  // namespace varnholt::current

#else

namespace varnholt::current {
const TileKernels& avx2_tile_kernels() { return portable_tile_kernels(); }
}  // namespace varnholt::current

#endif

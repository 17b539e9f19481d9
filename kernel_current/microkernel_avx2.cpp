// AVX2 tiles (compiled with -mavx2 -mno-fma -ffp-contract=off): every update is a separate
// vector multiply followed by a vector add, never a fused multiply-add, so each lane rounds
// exactly as the plain contraction does. Built without AVX2 (another processor family), the
// table holds the portable tiles.
#define VARNHOLT_ISA_NAMESPACE avx2
#include "kernel_common/lanes.inc"
#include "kernel_current/microkernel.hpp"
#include "kernel_current/one_row_lanes.inc"
#include "kernel_current/panel_loops.hpp"

#if defined(__AVX2__)
#include <immintrin.h>

namespace varnholt::current {

namespace {

// Lanes across rows: a holds 8 rows per step, b 6 weights per step. The twelve accumulators are
// named one by one so that they stay in registers.
void rows_8x6(std::int64_t kc, const double* a, const double* b, double* c, std::int64_t ldc) {
  double* c0 = c;
  double* c1 = c + ldc;
  double* c2 = c + 2 * ldc;
  double* c3 = c + 3 * ldc;
  double* c4 = c + 4 * ldc;
  double* c5 = c + 5 * ldc;
  __m256d l0 = _mm256_loadu_pd(c0), h0 = _mm256_loadu_pd(c0 + 4);
  __m256d l1 = _mm256_loadu_pd(c1), h1 = _mm256_loadu_pd(c1 + 4);
  __m256d l2 = _mm256_loadu_pd(c2), h2 = _mm256_loadu_pd(c2 + 4);
  __m256d l3 = _mm256_loadu_pd(c3), h3 = _mm256_loadu_pd(c3 + 4);
  __m256d l4 = _mm256_loadu_pd(c4), h4 = _mm256_loadu_pd(c4 + 4);
  __m256d l5 = _mm256_loadu_pd(c5), h5 = _mm256_loadu_pd(c5 + 4);
  for (std::int64_t q = 0; q < kc; ++q) {
    const __m256d al = _mm256_loadu_pd(a);
    const __m256d ah = _mm256_loadu_pd(a + 4);
    __m256d w;
#define VARNHOLT_UPDATE(n)                          \
  w = _mm256_broadcast_sd(b + n);                   \
  l##n = _mm256_add_pd(l##n, _mm256_mul_pd(w, al)); \
  h##n = _mm256_add_pd(h##n, _mm256_mul_pd(w, ah));
    VARNHOLT_UPDATE(0)
    VARNHOLT_UPDATE(1)
    VARNHOLT_UPDATE(2)
    VARNHOLT_UPDATE(3)
    VARNHOLT_UPDATE(4)
    VARNHOLT_UPDATE(5)
#undef VARNHOLT_UPDATE
    a += 8;
    b += 6;
  }
  _mm256_storeu_pd(c0, l0), _mm256_storeu_pd(c0 + 4, h0);
  _mm256_storeu_pd(c1, l1), _mm256_storeu_pd(c1 + 4, h1);
  _mm256_storeu_pd(c2, l2), _mm256_storeu_pd(c2 + 4, h2);
  _mm256_storeu_pd(c3, l3), _mm256_storeu_pd(c3 + 4, h3);
  _mm256_storeu_pd(c4, l4), _mm256_storeu_pd(c4 + 4, h4);
  _mm256_storeu_pd(c5, l5), _mm256_storeu_pd(c5 + 4, h5);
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
    for (int v = 0; v < V; ++v)
      w[v] = _mm256_loadu_pd(b + 4 * v);
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
      const __m256d x = _mm256_broadcast_sd(a + r);
#pragma GCC unroll 8
      for (int v = 0; v < V; ++v)
        acc[r][v] = _mm256_add_pd(acc[r][v], _mm256_mul_pd(w[v], x));
    }
    a += R;
    b += 4 * V;
  }
  for (int r = 0; r < R; ++r)
    for (int v = 0; v < V; ++v) {
      alignas(32) double lanes[4];
      _mm256_store_pd(lanes, acc[r][v]);
      double* cv = c + 4 * v * ldc + r;
      for (int u = 0; u < 4; ++u)
        cv[u * ldc] = lanes[u];
    }
}

void scaled_1x16(std::int64_t len, const double* hi, const double* lo, const double* a, double* c,
                 std::int64_t ldc) {
  __m256d acc[4];
  for (int v = 0; v < 4; ++v) {
    const double* cv = c + 4 * v * ldc;
    acc[v] = _mm256_set_pd(cv[3 * ldc], cv[2 * ldc], cv[ldc], cv[0]);
  }
  __m256d acc0 = acc[0], acc1 = acc[1], acc2 = acc[2], acc3 = acc[3];
  const __m256d h0 = _mm256_loadu_pd(hi), h1 = _mm256_loadu_pd(hi + 4);
  const __m256d h2 = _mm256_loadu_pd(hi + 8), h3 = _mm256_loadu_pd(hi + 12);
  for (std::int64_t f = 0; f < len; ++f, lo += 16) {
    const __m256d x = _mm256_broadcast_sd(a + f);
    acc0 = _mm256_add_pd(acc0, _mm256_mul_pd(_mm256_mul_pd(h0, _mm256_loadu_pd(lo)), x));
    acc1 = _mm256_add_pd(acc1, _mm256_mul_pd(_mm256_mul_pd(h1, _mm256_loadu_pd(lo + 4)), x));
    acc2 = _mm256_add_pd(acc2, _mm256_mul_pd(_mm256_mul_pd(h2, _mm256_loadu_pd(lo + 8)), x));
    acc3 = _mm256_add_pd(acc3, _mm256_mul_pd(_mm256_mul_pd(h3, _mm256_loadu_pd(lo + 12)), x));
  }
  acc[0] = acc0, acc[1] = acc1, acc[2] = acc2, acc[3] = acc3;
  for (int v = 0; v < 4; ++v) {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, acc[v]);
    double* cv = c + 4 * v * ldc;
    for (int u = 0; u < 4; ++u)
      cv[u * ldc] = lanes[u];
  }
}

// The panel loops of panel_loops.hpp written with vectors: a pattern of four rows holds 4*nr
// elements, a multiple of the vector length, so whole groups of four rows run in vectors and
// only the last rows, element by element.
void scale_rows(std::int64_t nrows, int nr, const double* hi, const double* lo, double* out) {
  double pattern[4 * kMaxPanelColumns];
  spread(nr, hi, pattern);
  const std::int64_t block = 4 * nr;
  const std::int64_t full = (nrows / 4) * block;
  std::int64_t m = 0;
  for (; m < full; m += block)
    for (std::int64_t u = 0; u < block; u += 4)
      _mm256_storeu_pd(out + m + u,
                       _mm256_mul_pd(_mm256_loadu_pd(pattern + u), _mm256_loadu_pd(lo + m + u)));
  for (std::int64_t u = 0; m + u < nrows * nr; ++u)
    out[m + u] = pattern[u] * lo[m + u];
}

void sum_of_four(std::int64_t nrows, int nr, const double* hi1, const double* hi2,
                 const double* lo1, const double* lo2, const double* lo3, const double* lo4,
                 double* out) {
  double p1[4 * kMaxPanelColumns], p2[4 * kMaxPanelColumns];
  spread(nr, hi1, p1);
  spread(nr, hi2, p2);
  const std::int64_t block = 4 * nr;
  const std::int64_t full = (nrows / 4) * block;
  std::int64_t m = 0;
  for (; m < full; m += block)
    for (std::int64_t u = 0; u < block; u += 4) {
      const std::int64_t x = m + u;
      const __m256d h1 = _mm256_loadu_pd(p1 + u), h2 = _mm256_loadu_pd(p2 + u);
      const __m256d inner = _mm256_add_pd(_mm256_mul_pd(h1, _mm256_loadu_pd(lo1 + x)),
                                          _mm256_mul_pd(h1, _mm256_loadu_pd(lo2 + x)));
      const __m256d middle = _mm256_add_pd(_mm256_mul_pd(h2, _mm256_loadu_pd(lo3 + x)), inner);
      _mm256_storeu_pd(out + x, _mm256_add_pd(_mm256_mul_pd(h1, _mm256_loadu_pd(lo4 + x)), middle));
    }
  for (std::int64_t u = 0; m + u < nrows * nr; ++u) {
    const std::int64_t x = m + u;
    out[x] = p1[u] * lo4[x] + (p2[u] * lo3[x] + (p1[u] * lo1[x] + p1[u] * lo2[x]));
  }
}

}  // namespace

const TileKernels& avx2_tile_kernels() {
  using L = varnholt::avx2::Avx2Lanes;
  static const TileKernels k = {
      rows_8x6,      cols_tile<1, 2>, cols_tile<1, 4>, cols_tile<2, 6>, cols_tile<4, 3>,
      scaled_1x16,   scale_rows,      sum_of_four,     pair_table<L>,   pair_dot2<L>,
      pair_dot3<L>,  dot16<L>,        kron16<L>,       four16<L>,       quad_table<L>};
  return k;
}

}  // namespace varnholt::current

#else

namespace varnholt::current {
const TileKernels& avx2_tile_kernels() {
  return portable_tile_kernels();
}
}  // namespace varnholt::current

#endif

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

// One row, lanes across kLanes = 16 tuples: four vectors of four tuples each. The sums run in
// four accumulators, one per vector, updated once per step f.
inline __m256d ld(const double* p) {
  return _mm256_loadu_pd(p);
}
inline __m256d mul(__m256d a, __m256d b) {
  return _mm256_mul_pd(a, b);
}
inline __m256d add(__m256d a, __m256d b) {
  return _mm256_add_pd(a, b);
}

void pair_table(std::int64_t n5, const double* u, const double* v, double* out) {
  for (std::int64_t b = 0; b < n5; ++b)
    for (std::int64_t a = 0; a < n5; ++a, out += kLanes)
      for (int n = 0; n < kLanes; n += 4)
        _mm256_storeu_pd(out + n, mul(ld(u + b * kLanes + n), ld(v + a * kLanes + n)));
}

inline void store16(__m256d a0, __m256d a1, __m256d a2, __m256d a3, double* out) {
  _mm256_storeu_pd(out, a0);
  _mm256_storeu_pd(out + 4, a1);
  _mm256_storeu_pd(out + 8, a2);
  _mm256_storeu_pd(out + 12, a3);
}

void pair_dot2(std::int64_t n5, const double* u, const double* v, const double* y, const double* z,
               const double* p, double* out) {
  __m256d acc[4] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(),
                    _mm256_setzero_pd()};
  for (std::int64_t b = 0; b < n5; ++b)
    for (std::int64_t a = 0; a < n5; ++a, ++p) {
      const __m256d x = _mm256_broadcast_sd(p);
#pragma GCC unroll 4
      for (int n = 0; n < 4; ++n) {
        const std::int64_t B = b * kLanes + 4 * n, A = a * kLanes + 4 * n;
        const __m256d w = add(mul(ld(u + B), ld(v + A)), mul(ld(y + B), ld(z + A)));
        acc[n] = add(acc[n], mul(w, x));
      }
    }
  store16(acc[0], acc[1], acc[2], acc[3], out);
}

void pair_dot3(std::int64_t n5, const double* u, const double* v, const double* y, const double* z,
               const double* r, const double* t, const double* p, double* out) {
  __m256d acc[4] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(),
                    _mm256_setzero_pd()};
  for (std::int64_t b = 0; b < n5; ++b)
    for (std::int64_t a = 0; a < n5; ++a, ++p) {
      const __m256d x = _mm256_broadcast_sd(p);
#pragma GCC unroll 4
      for (int n = 0; n < 4; ++n) {
        const std::int64_t B = b * kLanes + 4 * n, A = a * kLanes + 4 * n;
        const __m256d inner = add(mul(ld(y + B), ld(z + A)), mul(ld(r + B), ld(t + A)));
        const __m256d w = add(mul(ld(u + B), ld(v + A)), inner);
        acc[n] = add(acc[n], mul(w, x));
      }
    }
  store16(acc[0], acc[1], acc[2], acc[3], out);
}

void dot16(std::int64_t len, const double* w, const double* p, double* out) {
  __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
  for (std::int64_t f = 0; f < len; ++f, w += kLanes) {
    const __m256d x = _mm256_broadcast_sd(p + f);
    a0 = add(a0, mul(ld(w), x));
    a1 = add(a1, mul(ld(w + 4), x));
    a2 = add(a2, mul(ld(w + 8), x));
    a3 = add(a3, mul(ld(w + 12), x));
  }
  store16(a0, a1, a2, a3, out);
}

// The weight hi*lo is rounded before it meets p, as a packed weight panel would hold it.
void kron16(std::int64_t nhi, std::int64_t nlo, const double* hi, const double* lo, const double* p,
            double* out) {
  __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
  for (std::int64_t s = 0; s < nhi; ++s, p += nlo) {
    const double* hs = hi + s * kLanes;
    const __m256d h0 = ld(hs), h1 = ld(hs + 4), h2 = ld(hs + 8), h3 = ld(hs + 12);
    // Two steps per pass, the second after the first on every accumulator.
    std::int64_t f = 0;
    for (; f + 1 < nlo; f += 2) {
      const double* l = lo + f * kLanes;
      const __m256d x = _mm256_broadcast_sd(p + f), y = _mm256_broadcast_sd(p + f + 1);
      a0 = add(a0, mul(mul(h0, ld(l)), x));
      a1 = add(a1, mul(mul(h1, ld(l + 4)), x));
      a2 = add(a2, mul(mul(h2, ld(l + 8)), x));
      a3 = add(a3, mul(mul(h3, ld(l + 12)), x));
      a0 = add(a0, mul(mul(h0, ld(l + 16)), y));
      a1 = add(a1, mul(mul(h1, ld(l + 20)), y));
      a2 = add(a2, mul(mul(h2, ld(l + 24)), y));
      a3 = add(a3, mul(mul(h3, ld(l + 28)), y));
    }
    if (f < nlo) {
      const double* l = lo + f * kLanes;
      const __m256d x = _mm256_broadcast_sd(p + f);
      a0 = add(a0, mul(mul(h0, ld(l)), x));
      a1 = add(a1, mul(mul(h1, ld(l + 4)), x));
      a2 = add(a2, mul(mul(h2, ld(l + 8)), x));
      a3 = add(a3, mul(mul(h3, ld(l + 12)), x));
    }
  }
  store16(a0, a1, a2, a3, out);
}

// One quad of tuples at a time while its quarter of the four tables (4*nlo*4 doubles) fits in
// L1 with room to spare: it then stays there across the nhi passes, where all sixteen lanes'
// tables would be read from L2 on every pass. Larger tables do not fit either way, and all four
// quads run together, their four sums independent. Each lane's sum is the same either way.
constexpr std::int64_t kQuadTableFitsL1 = 24 * 1024 / sizeof(double);

template <int Q>
void four16_quads(std::int64_t nhi, std::int64_t nlo, int v0, const double* h1, const double* h2,
                  const double* a, const double* b, const double* cc, const double* d,
                  const double* p, double* out) {
  const std::int64_t quad = quad_stride(nlo);
  __m256d acc[Q];
  for (int u = 0; u < Q; ++u)
    acc[u] = _mm256_setzero_pd();
  for (std::int64_t c = 0; c < nhi; ++c) {
    __m256d x1[Q], x2[Q];
    for (int u = 0; u < Q; ++u)
      x1[u] = ld(h1 + c * kLanes + 4 * (v0 + u)), x2[u] = ld(h2 + c * kLanes + 4 * (v0 + u));
    const double* pc = p + c * nlo;
    for (std::int64_t f = 0; f < nlo; ++f) {
      const __m256d x = _mm256_broadcast_sd(pc + f);
#pragma GCC unroll 4
      for (int u = 0; u < Q; ++u) {
        const std::int64_t o = (v0 + u) * quad + f * 4;
        const __m256d inner = add(mul(x1[u], ld(a + o)), mul(x1[u], ld(b + o)));
        const __m256d w = add(mul(x1[u], ld(d + o)), add(mul(x2[u], ld(cc + o)), inner));
        acc[u] = add(acc[u], mul(w, x));
      }
    }
  }
  for (int u = 0; u < Q; ++u)
    _mm256_storeu_pd(out + 4 * (v0 + u), acc[u]);
}

void four16(std::int64_t nhi, std::int64_t nlo, const double* h1, const double* h2, const double* a,
            const double* b, const double* cc, const double* d, const double* p, double* out) {
  if (4 * nlo * 4 <= kQuadTableFitsL1) {
    for (int v = 0; v < 4; ++v)
      four16_quads<1>(nhi, nlo, v, h1, h2, a, b, cc, d, p, out);
  } else {
    four16_quads<4>(nhi, nlo, 0, h1, h2, a, b, cc, d, p, out);
  }
}

void quad_table(std::int64_t n5, const double* u, const double* v, double* out) {
  const std::int64_t quad = quad_stride(n5 * n5);
  for (std::int64_t b = 0; b < n5; ++b)
    for (std::int64_t a = 0; a < n5; ++a, out += 4)
      for (int n = 0; n < 4; ++n)
        _mm256_storeu_pd(out + n * quad,
                         mul(ld(u + b * kLanes + 4 * n), ld(v + a * kLanes + 4 * n)));
}

}  // namespace

const TileKernels& avx2_tile_kernels() {
  static const TileKernels k = {rows_8x6,    cols_tile<1, 2>, cols_tile<1, 4>, cols_tile<2, 6>,
                                cols_tile<4, 3>, scaled_1x16, scale_rows,  sum_of_four,
                                pair_table,  pair_dot2,   pair_dot3,   dot16,
                                kron16,      four16,      quad_table};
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

// Portable tiles: plain loops, any x86-64 (or other) processor. The same template serves every
// tile shape; the compiler may vectorise the row loop, which keeps each element's order.
#include "kernel_current/microkernel.hpp"
#include "kernel_current/panel_loops.hpp"

namespace varnholt::current {

namespace {

template <int MR, int NR>
void tile(std::int64_t kc, const double* a, const double* b, double* c, std::int64_t ldc) {
  double acc[NR][MR];
  for (int n = 0; n < NR; ++n)
    for (int r = 0; r < MR; ++r)
      acc[n][r] = c[n * ldc + r];
  for (std::int64_t q = 0; q < kc; ++q) {
    const double* aq = a + q * MR;
    const double* bq = b + q * NR;
    for (int n = 0; n < NR; ++n) {
      const double w = bq[n];
      for (int r = 0; r < MR; ++r)
        acc[n][r] = acc[n][r] + w * aq[r];
    }
  }
  for (int n = 0; n < NR; ++n)
    for (int r = 0; r < MR; ++r)
      c[n * ldc + r] = acc[n][r];
}

void scaled_1x16(std::int64_t len, const double* hi, const double* lo, const double* a, double* c,
                 std::int64_t ldc) {
  double acc[16];
  for (int n = 0; n < 16; ++n)
    acc[n] = c[n * ldc];
  for (std::int64_t f = 0; f < len; ++f)
    for (int n = 0; n < 16; ++n)
      acc[n] = acc[n] + (hi[n] * lo[f * 16 + n]) * a[f];
  for (int n = 0; n < 16; ++n)
    c[n * ldc] = acc[n];
}

// One row, lanes across kLanes tuples.
void pair_table(std::int64_t n5, const double* u, const double* v, double* out) {
  for (std::int64_t b = 0; b < n5; ++b)
    for (std::int64_t a = 0; a < n5; ++a, out += kLanes)
      for (int n = 0; n < kLanes; ++n)
        out[n] = u[b * kLanes + n] * v[a * kLanes + n];
}

void quad_table(std::int64_t n5, const double* u, const double* v, double* out) {
  const std::int64_t quad = quad_stride(n5 * n5);
  for (std::int64_t b = 0; b < n5; ++b)
    for (std::int64_t a = 0; a < n5; ++a, out += 4)
      for (int n = 0; n < kLanes; ++n)
        out[(n / 4) * quad + n % 4] = u[b * kLanes + n] * v[a * kLanes + n];
}

void pair_dot2(std::int64_t n5, const double* u, const double* v, const double* y, const double* z,
               const double* p, double* out) {
  double acc[kLanes] = {};
  for (std::int64_t b = 0; b < n5; ++b)
    for (std::int64_t a = 0; a < n5; ++a, ++p)
      for (int n = 0; n < kLanes; ++n) {
        const std::int64_t B = b * kLanes + n, A = a * kLanes + n;
        acc[n] = acc[n] + (u[B] * v[A] + y[B] * z[A]) * *p;
      }
  for (int n = 0; n < kLanes; ++n)
    out[n] = acc[n];
}

void pair_dot3(std::int64_t n5, const double* u, const double* v, const double* y, const double* z,
               const double* r, const double* t, const double* p, double* out) {
  double acc[kLanes] = {};
  for (std::int64_t b = 0; b < n5; ++b)
    for (std::int64_t a = 0; a < n5; ++a, ++p)
      for (int n = 0; n < kLanes; ++n) {
        const std::int64_t B = b * kLanes + n, A = a * kLanes + n;
        acc[n] = acc[n] + (u[B] * v[A] + (y[B] * z[A] + r[B] * t[A])) * *p;
      }
  for (int n = 0; n < kLanes; ++n)
    out[n] = acc[n];
}

void dot16(std::int64_t len, const double* w, const double* p, double* out) {
  double acc[kLanes] = {};
  for (std::int64_t f = 0; f < len; ++f)
    for (int n = 0; n < kLanes; ++n)
      acc[n] = acc[n] + w[f * kLanes + n] * p[f];
  for (int n = 0; n < kLanes; ++n)
    out[n] = acc[n];
}

void kron16(std::int64_t nhi, std::int64_t nlo, const double* hi, const double* lo, const double* p,
            double* out) {
  double acc[kLanes] = {};
  for (std::int64_t s = 0; s < nhi; ++s, p += nlo)
    for (std::int64_t f = 0; f < nlo; ++f)
      for (int n = 0; n < kLanes; ++n) {
        acc[n] = acc[n] + (hi[s * kLanes + n] * lo[f * kLanes + n]) * p[f];
      }
  for (int n = 0; n < kLanes; ++n)
    out[n] = acc[n];
}

void four16(std::int64_t nhi, std::int64_t nlo, const double* h1, const double* h2, const double* a,
            const double* b, const double* cc, const double* d, const double* p, double* out) {
  double acc[kLanes] = {};
  for (std::int64_t c = 0; c < nhi; ++c, p += nlo)
    for (std::int64_t f = 0; f < nlo; ++f)
      for (int n = 0; n < kLanes; ++n) {
        const std::int64_t m = (n / 4) * quad_stride(nlo) + f * 4 + n % 4;
        const double x = h1[c * kLanes + n];
        const double w = x * d[m] + (h2[c * kLanes + n] * cc[m] + (x * a[m] + x * b[m]));
        acc[n] = acc[n] + w * p[f];
      }
  for (int n = 0; n < kLanes; ++n)
    out[n] = acc[n];
}

}  // namespace

const TileKernels& portable_tile_kernels() {
  static const TileKernels k = {
      tile<8, 6>, tile<1, 8>,  tile<1, 16>,     tile<2, 24>,      tile<4, 12>, scaled_1x16,
      scale_rows_loop, sum_of_four_loop, pair_table, pair_dot2, pair_dot3, dot16,
      kron16,     four16,      quad_table};
  return k;
}

}  // namespace varnholt::current

// The arithmetic core of the fast current kernel: register tiles of the blocked product
// C = PREV * W and the loops that form packed weight panels. One table of these routines exists
// per instruction-set path; every path performs the same roundings in the same order on every
// element, so the paths agree bit for bit.
//
// Packed operands of one tile, kc summation steps q (ascending), MR rows, NR columns:
//
//   a: [q][MR]   rows of PREV, q-th step holds PREV(row0 + r, q0 + q), r = 0..MR-1
//   b: [q][NR]   weights,      q-th step holds W(q0 + q, col0 + n),     n = 0..NR-1
//   c: column-major, column n at c + n*ldc, MR rows
//
// On entry c holds the partial sums of the steps before q0; on exit
//   c(r, n) = (...((c(r, n) + b[0][n]*a[0][r]) + b[1][n]*a[1][r]) + ...) + b[kc-1][n]*a[kc-1][r],
// each product rounded before its sum. Starting from c = +0 and carrying c across chunks of q
// gives exactly the contraction's rounding sequence, whatever the chunking.
#pragma once

#include <cstdint>

#include "kernel_common/isa_paths.hpp"

namespace varnholt::current {

using TileFn = void (*)(std::int64_t kc, const double* a, const double* b, double* c,
                        std::int64_t ldc);

struct TileKernels {
  // Lanes across rows: 8 rows (two vectors) x 6 columns, twelve accumulators.
  TileFn rows_8x6;
  // Lanes across columns (for few rows): R rows x 4*V columns, the columns in the vector lanes.
  TileFn cols_1x8;
  TileFn cols_1x16;
  TileFn cols_2x24;
  TileFn cols_4x12;
  // One row, 16 columns, with the weight formed in the tile: over steps f < len,
  //   c(0, n) = c(0, n) + (hi[n] * lo[f*16 + n]) * a[f],
  // the weight hi*lo rounded first, exactly as a packed panel of scale_rows would hold it. With
  // one row every weight is used once, so forming it in registers saves its trip through memory.
  void (*scaled_1x16)(std::int64_t len, const double* hi, const double* lo, const double* a,
                      double* c, std::int64_t ldc);
  // out[r*nr + n] = hi[n] * lo[r*nr + n] for r < nrows, n < nr: a weight that is one product of
  // a value of the slow index (hi) and a value of the fast index (lo).
  void (*scale_rows)(std::int64_t nrows, int nr, const double* hi, const double* lo, double* out);
  // out[m] = hi1[n]*lo4[m] + (hi2[n]*lo3[m] + (hi1[n]*lo1[m] + hi1[n]*lo2[m])), m = r*nr + n:
  // the sum of four three-factor products of the order-four PREV3 term, in its grouping.
  void (*sum_of_four)(std::int64_t nrows, int nr, const double* hi1, const double* hi2,
                      const double* lo1, const double* lo2, const double* lo3, const double* lo4,
                      double* out);

  // One row, lanes across 16 tuples (kGroupTuples): operands named [m][16] hold one value per tuple
  // at each index m, 16 apart; out[n] receives tuple n's sum, from +0, over f (and s) ascending.
  //   pair_table: out[b*n5 + a][n] = u[b][n] * v[a][n]
  //   pair_dot2:  out[n] = sum_{b,a} (u[b][n]*v[a][n] + y[b][n]*z[a][n]) * p[b*n5 + a]
  //   pair_dot3:  out[n] = sum_{b,a} (u[b][n]*v[a][n] + (y[b][n]*z[a][n] + r[b][n]*t[a][n]))
  //                        * p[b*n5 + a]
  // (the short PREV2 weights, formed in registers rather than stored and read back)
  void (*pair_table)(std::int64_t n5, const double* u, const double* v, double* out);
  void (*pair_dot2)(std::int64_t n5, const double* u, const double* v, const double* y,
                    const double* z, const double* p, double* out);
  void (*pair_dot3)(std::int64_t n5, const double* u, const double* v, const double* y,
                    const double* z, const double* r, const double* t, const double* p,
                    double* out);
  //   dot16:         out[n] = sum_f w[f][n] * p[f]
  //   kron16:  out[n] = sum_{s,f} (hi[s][n] * lo[f][n]) * p[s*nlo + f]
  //   four16:  out[n] = sum_{c,f} w(c, f)[n] * p[c*nlo + f] with (all operands per lane)
  //            w = h1[c]*d[f] + (h2[c]*cc[f] + (h1[c]*a[f] + h1[c]*b[f])),
  //            a, b, cc, d in quad layout (see quad_table), h1, h2 as [c][16]
  //   quad_table: the pair table of pair_table in quad layout, the four tuples of one vector
  //            contiguous: out[(n/4)*quad + (b*n5 + a)*4 + n%4] = u[b][n] * v[a][n] with
  //            quad = quad_stride(n5*n5). A sum that runs one quad of tuples at a time then reads
  //            a quarter of each table.
  void (*dot16)(std::int64_t len, const double* w, const double* p, double* out);
  void (*kron16)(std::int64_t nhi, std::int64_t nlo, const double* hi, const double* lo,
                 const double* p, double* out);
  void (*four16)(std::int64_t nhi, std::int64_t nlo, const double* h1, const double* h2,
                 const double* a, const double* b, const double* cc, const double* d,
                 const double* p, double* out);
  void (*quad_table)(std::int64_t n5, const double* u, const double* v, double* out);

  // Lanes across rows, the path's tile for many rows: wide_mr rows x wide_nr columns over chunks
  // of wide_kc steps (rows_8x6 itself on the four-lane paths).
  TileFn rows_wide;
  int wide_mr;
  int wide_nr;
  std::int64_t wide_kc;
};

// Widest column panel (NR) of any tile shape: cols_2x24.
constexpr int kMaxPanelColumns = 24;

// Tuples per lane group of the one-row kernels.
constexpr int kGroupTuples = 16;

// Distance between the quads of a quad-layout table of len indices: padded by one cache line so
// that the quads of large tables do not fall on the same cache sets. A table takes
// 4 * quad_stride(len) doubles.
constexpr std::int64_t kQuadPad = 8;
constexpr std::int64_t quad_stride(std::int64_t len) {
  return len * 4 + kQuadPad;
}

// The table of each instruction set, <set>_tile_kernels(), from microkernel_isa.cpp compiled
// for that set.
VARNHOLT_DECLARE_PATHS(TileKernels, tile_kernels)

}  // namespace varnholt::current

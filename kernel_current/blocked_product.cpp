#include "kernel_current/blocked_product.hpp"

#include <algorithm>
#include <cstring>

#include "varnholt/interrupt.hpp"

namespace varnholt::current {

ProductPlan make_product_plan(const TileKernels& tiles, std::int64_t N4, std::int64_t columns) {
  ProductPlan plan;
  plan.kernels = &tiles;
  const TileKernels& k = *plan.kernels;
  // Few rows: the lanes run across columns, so no lane is wasted on padding rows.
  //
  // KC, the summation steps of one chunk, keeps what a tile reads within the first-level cache
  // (32 KiB per core here) while the tiles of a chunk run: the weight panel (KC x NR doubles),
  // which every row tile of the block reuses, and the packed rows of one tile (MR x KC).
  //   8 x 24, KC 96:   18 KiB panel + 6 KiB rows (the AVX-512 path's wide tile)
  //   8 x 6, KC 256:   12 KiB panel + 16 KiB rows
  //   4 x 12, KC 256 and 2 x 24, KC 128: 24 KiB panel + at most 8 KiB rows
  //   1 x 8, KC 256:   16 KiB panel + 2 KiB row
  // With one row a panel is read by a single tile, so its stay in cache buys nothing; there a
  // long chunk (1 x 16, KC 1024) instead loads and stores the sixteen accumulators once per
  // 1024 steps rather than once per 256. The choice changes no operation: C carries each
  // element's running sum across chunks.
  if (N4 >= k.wide_mr)
    plan.shape = {k.wide_mr, k.wide_nr, k.wide_kc, k.rows_wide};
  else if (N4 >= 5)
    plan.shape = {8, 6, 256, k.rows_8x6};
  else if (N4 == 1 && columns >= 64)
    plan.shape = {1, 16, 1024, k.cols_1x16};
  else if (N4 == 1)  // few columns: a narrow panel wastes less on padding columns
    plan.shape = {1, 8, 256, k.cols_1x8};
  else if (N4 == 2)
    plan.shape = {2, 24, 128, k.cols_2x24};
  else
    plan.shape = {4, 12, 256, k.cols_4x12};
  // Row blocks keep a chunk of packed rows within the second-level cache (at most 40960 doubles,
  // 160 rows at KC 256, 426 at KC 96); blocks are of equal size so that no tiny remainder block
  // appears. Fewer blocks form every weight panel fewer times.
  const std::int64_t max_rows = 40960 / plan.shape.KC;
  const std::int64_t blocks = std::max<std::int64_t>(1, (N4 + max_rows - 1) / max_rows);
  plan.row_block = (N4 + blocks - 1) / blocks;
  const std::int64_t mr = plan.shape.MR;
  plan.ldc = (plan.row_block + mr - 1) / mr * mr;
  return plan;
}

std::int64_t product_scratch_size(const ProductPlan& plan) {
  return plan.ldc * plan.shape.KC + plan.shape.KC * plan.shape.NR;
}

ProductScratch carve_product_scratch(const ProductPlan& plan, double* arena) {
  return {arena, arena + plan.ldc * plan.shape.KC};
}

namespace {

// Rows row0 .. row0+rows-1 of PREV at steps [q0, q1) into tiles [tile][q][MR], zero past `rows`.
// Step by step, so that PREV is read in address order (the rows of one step are contiguous) and
// the hardware prefetcher streams it; every tile is written in order too.
// A tile of eight rows, the tile height of the four-lane paths' row tiles, is copied as one run
// of a constant length, which the compiler turns into vector moves.
void pack_rows(const double* PREV, std::int64_t N4, std::int64_t row0, std::int64_t rows,
               std::int64_t q0, std::int64_t q1, int mr, std::int64_t ldc, double* out) {
  const std::int64_t kc = q1 - q0;
  const std::int64_t full = mr == 8 ? rows / 8 * 8 : 0;
  for (std::int64_t q = 0; q < kc; ++q) {
    const double* src = PREV + (q0 + q) * N4 + row0;
    for (std::int64_t r0 = 0; r0 < full; r0 += 8)
      std::memcpy(out + r0 * kc + q * 8, src + r0, 8 * sizeof(double));
    for (std::int64_t r0 = full; r0 < ldc; r0 += mr) {
      const std::int64_t live = std::min<std::int64_t>(mr, std::max<std::int64_t>(0, rows - r0));
      double* dst = out + r0 * kc + q * mr;
      for (std::int64_t r = 0; r < live; ++r)
        dst[r] = src[r0 + r];
      for (std::int64_t r = live; r < mr; ++r)
        dst[r] = 0.0;
    }
  }
}

// One micro-column of 16 weights hi * lo against one packed row, the weights formed in the tile
// run by run of the fast index.
void fused_scaled_columns(const TileKernels& k, const ScaledWeights& w, std::int64_t jr,
                          std::int64_t q0, std::int64_t q1, const double* row, double* c,
                          std::int64_t ldc) {
  const double* hi = w.hi + jr * w.nhi * 16;
  const double* lo = w.lo + jr * w.nlo * 16;
  for (std::int64_t q = q0; q < q1;) {
    const std::int64_t s = q / w.nlo, f0 = q % w.nlo;
    const std::int64_t f1 = std::min(w.nlo, f0 + (q1 - q));
    k.scaled_1x16(f1 - f0, hi + s * 16, lo + f0 * 16, row + (q - q0), c, ldc);
    q += f1 - f0;
  }
}

// Prefetches part `part` of `parts` of PREV's rows row0 .. row0+rows-1 at steps [q0, q1), the
// parts splitting the steps, a cache line at a time in address order.
void prefetch_rows(const double* PREV, std::int64_t N4, std::int64_t row0, std::int64_t rows,
                   std::int64_t q0, std::int64_t q1, std::int64_t part, std::int64_t parts) {
  const std::int64_t steps = q1 - q0;
  const std::int64_t first = q0 + steps * part / parts, last = q0 + steps * (part + 1) / parts;
  for (std::int64_t q = first; q < last; ++q)
    for (std::int64_t r = 0; r < rows; r += 8)
      __builtin_prefetch(PREV + q * N4 + row0 + r, 0, 2);
}

}  // namespace

void blocked_product(const ProductPlan& plan, const double* PREV, std::int64_t N4,
                     std::int64_t row0, std::int64_t rows, std::int64_t K,
                     std::int64_t micro_columns, const PanelSource& src, double* C,
                     const ProductScratch& scratch) {
  const ProductShape& s = plan.shape;
  const std::int64_t ldc = plan.ldc;
  const std::int64_t columns = micro_columns * s.NR;
  const bool fused = src.scaled != nullptr && s.MR == 1 && s.NR == 16;
  std::fill(C, C + ldc * columns, 0.0);
  for (std::int64_t q0 = 0; q0 < K; q0 += s.KC) {
    poll_interrupt();
    const std::int64_t q1 = std::min(K, q0 + s.KC);
    const std::int64_t kc = q1 - q0;
    pack_rows(PREV, N4, row0, rows, q0, q1, s.MR, ldc, scratch.rows);
    if (fused) {
      for (std::int64_t jr = 0; jr < micro_columns; ++jr)
        fused_scaled_columns(*plan.kernels, *src.scaled, jr, q0, q1, scratch.rows,
                             C + jr * s.NR * ldc, ldc);
      continue;
    }
    // The next chunk's rows come from memory (each block of tuples reads PREV again): they are
    // fetched while this chunk's tiles run, a share after each micro-column's panel, so that
    // packing them finds them in cache and few misses are outstanding at once.
    const std::int64_t next = std::min(K, q1 + s.KC);
    for (std::int64_t jr = 0; jr < micro_columns; ++jr) {
      prefetch_rows(PREV, N4, row0, rows, q1, next, jr, micro_columns);
      const double* panel = src.panel(src.ctx, jr, q0, q1, scratch.panel);
      double* c = C + jr * s.NR * ldc;
      for (std::int64_t r0 = 0; r0 < ldc; r0 += s.MR)
        s.tile(kc, scratch.rows + r0 * kc, panel, c + r0, ldc);
    }
  }
}

namespace {

const double* packed_panel(const void* ctx, std::int64_t jr, std::int64_t q0, std::int64_t,
                           double*) {
  const auto& w = *static_cast<const PackedWeights*>(ctx);
  return w.data + (jr * w.K + q0) * w.NR;
}

const double* scaled_panel(const void* ctx, std::int64_t jr, std::int64_t q0, std::int64_t q1,
                           double* scratch) {
  const auto& w = *static_cast<const ScaledWeights*>(ctx);
  const double* hi = w.hi + jr * w.nhi * w.NR;
  const double* lo = w.lo + jr * w.nlo * w.NR;
  double* out = scratch;
  for (std::int64_t q = q0; q < q1;) {
    const std::int64_t s = q / w.nlo, f0 = q % w.nlo;
    const std::int64_t f1 = std::min(w.nlo, f0 + (q1 - q));
    w.kernels->scale_rows(f1 - f0, w.NR, hi + s * w.NR, lo + f0 * w.NR, out);
    out += (f1 - f0) * w.NR;
    q += f1 - f0;
  }
  return scratch;
}

}  // namespace

PanelSource packed_source(const PackedWeights& w) {
  return {packed_panel, &w};
}
PanelSource scaled_source(const ScaledWeights& w) {
  return {scaled_panel, &w, &w};
}

}  // namespace varnholt::current

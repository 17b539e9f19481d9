// The AVX-512 tiles (compiled with -mavx512f -mavx512vl -mno-fma -ffp-contract=off): the AVX2
// table with a larger register tile for many rows, 8 rows x 24 columns in eight-lane vectors:
// one vector of rows per step and 24 accumulators, each updated by a multiply whose weight
// operand is broadcast from memory inside the instruction, then an add (never fused): 49
// instructions per step for 192 multiply-add pairs, where a tile of 8 x 12 in four-lane vectors
// takes 62 for 96 (its weights broadcast into a register first). Measured on AMD family 25,
// which executes a 512-bit operation as two 256-bit halves at the same pairs per cycle: in the
// first-level cache 8 x 24 ran at 92% of the 512-bit peak, 8 x 12 of four-lane vectors at 79%;
// 512-bit tiles with more than one row vector (16 x 6, 16 x 12, 24 x 8), whose weights go
// through a broadcast register, ran slower still. Built without AVX-512 (another processor
// family), the AVX2 table.
#define VARNHOLT_ISA_NAMESPACE avx512
#include "kernel_common/lanes.inc"
#include "kernel_current/tiles.inc"

namespace varnholt::current {

const TileKernels& avx512_tile_kernels() {
#if defined(__AVX512F__)
  static const TileKernels k = [] {
    TileKernels t = avx2_tile_kernels();
    // A chunk of 96 steps keeps the panel (18 KiB) and one tile's rows (6 KiB) in the
    // first-level cache.
    t.rows_wide = rows_tile<varnholt::avx512::Avx512Lanes, 8, 24>;
    // The weight panels in eight-lane vectors too: each element's products and sums unchanged.
    t.scale_rows = scale_rows<varnholt::avx512::Avx512Lanes>;
    t.sum_of_four = sum_of_four<varnholt::avx512::Avx512Lanes>;
    t.wide_mr = 8;
    t.wide_nr = 24;
    t.wide_kc = 96;
    return t;
  }();
  return k;
#else
  return avx2_tile_kernels();
#endif
}

}  // namespace varnholt::current

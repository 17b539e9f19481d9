// The AVX-512 tiles (compiled with -mavx512f -mavx512vl -mno-fma -ffp-contract=off): the AVX2
// table with a larger register tile for many rows, 8 rows x 12 columns of four-lane vectors,
// which the 32 vector registers of AVX-512 hold (24 accumulators, two row vectors and a
// broadcast weight) where AVX2's 16 hold only the 8 x 6 tile. Per step it loads the two row
// vectors once for twelve columns instead of six. Every update is a separate multiply followed
// by an add, never fused. Measured on AMD family 25 (which executes a 512-bit operation as two
// 256-bit halves), 512-bit register tiles of 8 x 6, 16 x 6, 16 x 12 and 24 x 8 all ran slower
// than these 256-bit ones. Built without AVX-512 (another processor family), the AVX2 table.
#define VARNHOLT_ISA_NAMESPACE avx512
#include "kernel_common/lanes.inc"
#include "kernel_current/tiles.inc"

namespace varnholt::current {

const TileKernels& avx512_tile_kernels() {
#if defined(__AVX512F__)
  static const TileKernels k = [] {
    TileKernels t = avx2_tile_kernels();
    // A chunk of 128 steps keeps the panel (12 KiB) and one tile's rows (8 KiB) in the
    // first-level cache.
    t.rows_wide = rows_tile<varnholt::avx512::Avx2Lanes, 8, 12>;
    t.wide_mr = 8;
    t.wide_nr = 12;
    t.wide_kc = 128;
    return t;
  }();
  return k;
#else
  return avx2_tile_kernels();
#endif
}

}  // namespace varnholt::current

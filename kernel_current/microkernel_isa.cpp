// The tiles of one instruction set (compiled once per set, with its flags and -mno-fma
// -ffp-contract=off): the routines of tiles.inc over the set's four lanes, every update a separate
// vector multiply followed by a vector add, never a fused multiply-add, so each lane rounds
// exactly as the plain contraction does.
//
// A set whose vector holds eight lanes (AVX-512) takes the four-lane table of its
// VARNHOLT_QUAD_SET (lanes.inc) and a larger register tile for many rows,
// 8 rows x 24 columns: one vector of rows per step and 24 accumulators, each updated by a
// multiply whose weight operand is broadcast from memory inside the instruction, then an add
// (never fused): 49 instructions per step for 192 multiply-add pairs, where a tile of 8 x 12 in
// four-lane vectors takes 62 for 96 (its weights broadcast into a register first). Measured on
// AMD family 25, which executes a 512-bit operation as two 256-bit halves at the same pairs per
// cycle: in the first-level cache 8 x 24 ran at 92% of the 512-bit peak, 8 x 12 of four-lane
// vectors at 79%; 512-bit tiles with more than one row vector (16 x 6, 16 x 12, 24 x 8), whose
// weights go through a broadcast register, ran slower still.
#include "kernel_common/lanes.inc"
#include "kernel_current/tiles.inc"

namespace varnholt::current {
namespace {

// The table of a set that runs Lanes (one vector) and QuadLanes (four lanes): with eight lanes,
// the table of VARNHOLT_QUAD_SET's four lanes and the tile for many rows in eight.
template <class Lanes, class QuadLanes>
const TileKernels& tiles_of_set() {
  if constexpr (Lanes::W == 8) {
    static const TileKernels k = [] {
      TileKernels t = VARNHOLT_PATH_NAME(VARNHOLT_QUAD_SET, tile_kernels)();
      // A chunk of 96 steps keeps the panel (18 KiB) and one tile's rows (6 KiB) in the
      // first-level cache.
      t.rows_wide = rows_tile<Lanes, 8, 24>;
      // The weight panels in eight-lane vectors too: each element's products and sums unchanged.
      t.scale_rows = scale_rows<Lanes>;
      t.sum_of_four = sum_of_four<Lanes>;
      t.wide_mr = 8;
      t.wide_nr = 24;
      t.wide_kc = 96;
      return t;
    }();
    return k;
  } else {
    return tile_table<QuadLanes>();
  }
}

}  // namespace

const TileKernels& VARNHOLT_THIS_PATH(tile_kernels)() {
  return tiles_of_set<varnholt::VARNHOLT_ISA_NAMESPACE::Lanes,
                      varnholt::VARNHOLT_ISA_NAMESPACE::QuadLanes>();
}

}  // namespace varnholt::current

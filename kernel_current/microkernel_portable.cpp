// The portable tiles, for any processor: the routines of tiles.inc over four lanes in plain
// doubles (the compiler may pair them in SSE2 registers). Same operations, same order, same bits
// as the AVX2 tiles.
#define VARNHOLT_ISA_NAMESPACE portable
#include "kernel_common/lanes.inc"
#include "kernel_current/tiles.inc"

namespace varnholt::current {

const TileKernels& portable_tile_kernels() {
  return tile_table<varnholt::portable::FourLanes>();
}

}  // namespace varnholt::current

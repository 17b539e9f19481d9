// The AVX2 tiles (compiled with -mavx2 -mno-fma -ffp-contract=off): the routines of tiles.inc
// over four lanes in a 256-bit register, every update a separate vector multiply followed by a
// vector add, never a fused multiply-add, so each lane rounds exactly as the plain contraction
// does. Built without AVX2 (another processor family), the table holds the portable tiles.
#define VARNHOLT_ISA_NAMESPACE avx2
#include "kernel_common/lanes.inc"
#include "kernel_current/tiles.inc"

namespace varnholt::current {

const TileKernels& avx2_tile_kernels() {
#if defined(__AVX2__)
  return tile_table<varnholt::avx2::Avx2Lanes>();
#else
  return portable_tile_kernels();
#endif
}

}  // namespace varnholt::current

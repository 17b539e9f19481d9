// Block product compiled for AVX2 without fused multiply-add (-mavx2 -mno-fma); chosen at run
// time only on processors that support it.
#define VARNHOLT_ISA_NAMESPACE avx2
#define VARNHOLT_VECTOR_LANES 4
#define VARNHOLT_TILE_VECTORS 2
#define VARNHOLT_TILE_COLUMNS 6
#include "kernel_fast/block_product.inc"

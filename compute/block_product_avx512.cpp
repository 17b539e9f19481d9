// Block product compiled for AVX-512 without fused multiply-add (-mavx512f -mno-fma
// -ffp-contract=off); chosen at run time only on processors that support it. A vector holds
// eight rows: the register tile of twelve sums covers a block of 16 rows, and a block of 8 rows
// runs tiles of six. Built without AVX-512 (another processor family), four portable lanes.
#define VARNHOLT_ISA_NAMESPACE avx512
#define VARNHOLT_TILE_VECTORS 2
#define VARNHOLT_TILE_COLUMNS 6
#include "kernel_common/lanes.inc"

namespace varnholt::compute::avx512 {
#if defined(__AVX512F__)
using Lanes = varnholt::avx512::Avx512Lanes;
#else
using Lanes = varnholt::avx512::FourLanes;
#endif
}  // namespace varnholt::compute::avx512

#include "compute/block_product.inc"

namespace varnholt::compute {

const ProductPath& avx512_product_path() {
  static const ProductPath path{&avx512::block_product, &avx512::term_sums, true};
  return path;
}

}  // namespace varnholt::compute

// Block product compiled for AVX2 without fused multiply-add (-mavx2 -mno-fma); chosen at run
// time only on processors that support it. Built without AVX2 (another processor family), four
// portable lanes.
#define VARNHOLT_ISA_NAMESPACE avx2
#define VARNHOLT_TILE_VECTORS 2
#define VARNHOLT_TILE_COLUMNS 6
#include "kernel_common/lanes.inc"

namespace varnholt::compute::avx2 {
#if defined(__AVX2__)
using Lanes = varnholt::avx2::Avx2Lanes;
#else
using Lanes = varnholt::avx2::FourLanes;
#endif
}  // namespace varnholt::compute::avx2

#include "compute/block_product.inc"

namespace varnholt::compute {

const ProductPath& avx2_product_path() {
  static const ProductPath path{&avx2::block_product, &avx2::term_sums, false};
  return path;
}

}  // namespace varnholt::compute

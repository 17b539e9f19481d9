// Block product for every processor, two lanes per vector (one SSE2 register on x86-64).
#define VARNHOLT_ISA_NAMESPACE portable
#define VARNHOLT_TILE_VECTORS 2
#define VARNHOLT_TILE_COLUMNS 6
#include "kernel_common/lanes.inc"

namespace varnholt::compute::portable {
using Lanes = varnholt::portable::TwoLanes;
}  // namespace varnholt::compute::portable

#include "compute/block_product.inc"

namespace varnholt::compute {

const ProductPath& portable_product_path() {
  static const ProductPath path{&portable::block_product, &portable::term_sums, false};
  return path;
}

}  // namespace varnholt::compute

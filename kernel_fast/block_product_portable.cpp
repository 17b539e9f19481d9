// Block product for every processor, two lanes per vector (one SSE2 register on x86-64).
#define VARNHOLT_ISA_NAMESPACE portable
#define VARNHOLT_TILE_VECTORS 2
#define VARNHOLT_TILE_COLUMNS 6
#include "kernel_common/lanes.inc"

namespace varnholt::fast::portable {
using Lanes = varnholt::portable::TwoLanes;
}  // namespace varnholt::fast::portable

#include "kernel_fast/block_product.inc"

namespace varnholt::fast {

const ProductPath& portable_product_path() {
  static const ProductPath path{&portable::block_product, &portable::term_sums, false};
  return path;
}

}  // namespace varnholt::fast

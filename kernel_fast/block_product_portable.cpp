// Block product for every processor, two lanes per vector (one SSE2 register on x86-64), with
// the dispatch between the paths.
#define VARNHOLT_ISA_NAMESPACE portable
#define VARNHOLT_TILE_VECTORS 2
#define VARNHOLT_TILE_COLUMNS 6
#include "kernel_common/lanes.inc"

namespace varnholt::fast::portable {
using Lanes = varnholt::portable::TwoLanes;
}  // namespace varnholt::fast::portable

#include "kernel_fast/block_product.inc"

namespace varnholt::fast {

BlockProductFn* block_product_for(Isa isa) {
  switch (runnable(isa)) {
    case Isa::avx512:
      return &avx512::block_product;
    case Isa::avx2:
      return &avx2::block_product;
    default:
      return &portable::block_product;
  }
}

TermSumsFn* term_sums_for(Isa isa) {
  switch (runnable(isa)) {
    case Isa::avx512:
      return &avx512::term_sums;
    case Isa::avx2:
      return &avx2::term_sums;
    default:
      return &portable::term_sums;
  }
}

}  // namespace varnholt::fast

// Block product for every processor, two lanes per vector (one SSE2 register on x86-64), with
// the dispatch between the two paths.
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
  return runnable(isa) == Isa::avx2 ? &avx2::block_product : &portable::block_product;
}

TermSumsFn* term_sums_for(Isa isa) {
  return runnable(isa) == Isa::avx2 ? &avx2::term_sums : &portable::term_sums;
}

}  // namespace varnholt::fast

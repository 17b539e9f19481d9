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

namespace {

// The routine of the widest path the processor runs, at most isa.
template <class Fn>
Fn* for_path(Isa isa, Fn* portable, Fn* avx2, Fn* avx512) {
  switch (runnable(isa)) {
    case Isa::avx512:
      return avx512;
    case Isa::avx2:
      return avx2;
    default:
      return portable;
  }
}

}  // namespace

BlockProductFn* block_product_for(Isa isa) {
  return for_path<BlockProductFn>(isa, &portable::block_product, &avx2::block_product,
                                  &avx512::block_product);
}

TermSumsFn* term_sums_for(Isa isa) {
  return for_path<TermSumsFn>(isa, &portable::term_sums, &avx2::term_sums, &avx512::term_sums);
}

}  // namespace varnholt::fast

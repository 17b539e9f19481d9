// The block product of one instruction set (compiled once per set, with its flags and -mno-fma
// -ffp-contract=off; chosen at run time only on processors that have the set): block_product.inc
// over the set's vector of rows. A set whose vector holds eight rows (AVX-512) takes the wide
// blocks where they pay: its register tile of twelve sums covers a block of 16 rows.
#include "kernel_common/lanes.inc"

// After the lanes it is written in.
#include "compute/block_product.inc"

namespace varnholt::compute {

const ProductPath& VARNHOLT_THIS_PATH(product_path)() {
  static const ProductPath path{&compute::VARNHOLT_ISA_NAMESPACE::block_product,
                                &compute::VARNHOLT_ISA_NAMESPACE::term_sums,
                                varnholt::VARNHOLT_ISA_NAMESPACE::Lanes::W == 8};
  return path;
}

}  // namespace varnholt::compute

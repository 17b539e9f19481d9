/*
 * Picks the block product path for a call's context from a table set up once.
 */
#include "compute/block_product.hpp"
#include "kernel_common/call_context.hpp"

namespace varnholt::compute {

const ProductPath& product_path(const CallContext& context) {
  static PathTable<ProductPath> paths = VARNHOLT_PATHS(product_path);
  return path_for(paths, context);
}

}  // namespace varnholt::compute

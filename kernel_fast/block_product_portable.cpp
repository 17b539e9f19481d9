// Block product for every x86-64 processor, with the dispatch between the two paths.
#define VARNHOLT_ISA_NAMESPACE portable
#define VARNHOLT_VECTOR_LANES 2
#define VARNHOLT_TILE_VECTORS 2
#define VARNHOLT_TILE_COLUMNS 6
#include "kernel_fast/block_product_impl.hpp"

namespace varnholt::fast {

bool avx2_available() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

BlockProductFn* block_product_for(Isa isa) {
  if (isa == Isa::avx2 && avx2_available()) return &avx2::block_product;
  return &portable::block_product;
}

TermSumsFn* term_sums_for(Isa isa) {
  if (isa == Isa::avx2 && avx2_available()) return &avx2::term_sums;
  return &portable::term_sums;
}

Isa best_isa() {
  return avx2_available() ? Isa::avx2 : Isa::portable;
}

}  // namespace varnholt::fast

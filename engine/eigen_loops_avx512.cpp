// The loops of the symmetric eigendecomposition compiled for AVX-512 Foundation without fused
// multiply-add (-mavx512f -mno-fma); chosen at run time only on processors that have it.
#define VARNHOLT_ISA_NAMESPACE avx512
#include "engine/eigen_loops.inc"

namespace varnholt::engine {

const EigenLoops& avx512_eigen_loops() {
  return avx512::loops;
}

}  // namespace varnholt::engine

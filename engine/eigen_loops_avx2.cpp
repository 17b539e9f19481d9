// The loops of the symmetric eigendecomposition compiled for AVX2 without fused multiply-add
// (-mavx2 -mno-fma); chosen at run time only on processors that have it.
#define VARNHOLT_ISA_NAMESPACE avx2
#include "engine/eigen_loops.inc"

namespace varnholt::engine {

const EigenLoops& avx2_eigen_loops() {
  return avx2::loops;
}

}  // namespace varnholt::engine

// The loops of the symmetric eigendecomposition for every processor (SSE2 vectors on x86-64).
#define VARNHOLT_ISA_NAMESPACE portable
#include "engine/eigen_loops.inc"

namespace varnholt::engine {

const EigenLoops& portable_eigen_loops() {
  return portable::loops;
}

}  // namespace varnholt::engine

// The loops of the symmetric eigendecomposition of one instruction set: eigen_loops.inc compiled
// once per set, with its flags and -mno-fma -ffp-contract=off (the compiler's own vectors across
// independent elements); chosen at run time only on processors that have the set.
#include "engine/eigen_loops.inc"

namespace varnholt::engine {

const EigenLoops& VARNHOLT_THIS_PATH(eigen_loops)() {
  return VARNHOLT_ISA_NAMESPACE::loops;
}

}  // namespace varnholt::engine

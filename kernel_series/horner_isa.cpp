// The series kernel's Horner path of one instruction set: horner.inc compiled once per set, with
// its flags and -mno-fma -ffp-contract=off (the compiler's vectors of kLanes rows); built for
// another processor family, the same bits without them.
#include "kernel_series/horner.inc"

namespace varnholt::series {

const HornerPath& VARNHOLT_THIS_PATH(horner_path)() {
  static const HornerPath path{VARNHOLT_ISA_NAMESPACE::compose_block};
  return path;
}

}  // namespace varnholt::series

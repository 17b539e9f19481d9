// The series kernel's Horner path for avx2: horner.inc compiled with this set's flags (none
// for the portable path; built for another processor family, the same bits without them).
#define VARNHOLT_ISA_NAMESPACE avx2
#include "kernel_series/horner.inc"

namespace varnholt::series {

const HornerPath& avx2_horner_path() {
  static const HornerPath path{avx2::compose_block};
  return path;
}

}  // namespace varnholt::series

// The series kernel's Horner path for portable: horner.inc compiled with this set's flags (none
// for the portable path; built for another processor family, the same bits without them).
#define VARNHOLT_ISA_NAMESPACE portable
#include "kernel_series/horner.inc"

namespace varnholt::series {

const HornerPath& portable_horner_path() {
  static const HornerPath path{portable::compose_block};
  return path;
}

}  // namespace varnholt::series

// Row groups without processor-specific instructions: four rows per group in plain doubles (the
// compiler may pair them in SSE2 registers), or one row at a time. Same operations, same order,
// same bits as the AVX2 path.
#define VARNHOLT_ISA_NAMESPACE portable
#include "kernel_common/lanes.inc"
#include "kernel_legacy/lane_stages.inc"

namespace varnholt::legacy {

void advance_row_group_portable(const GroupJob& job) {
  portable::advance_row_group<varnholt::portable::FourLanes>(job);
}

const LanePath& portable_lane_path() {
  static const LanePath path{advance_row_group_portable, 4, advance_row_group_portable};
  return path;
}

void advance_row_group_single(const GroupJob& job) {
  portable::advance_row_group<varnholt::portable::SingleLane>(job);
}

}  // namespace varnholt::legacy

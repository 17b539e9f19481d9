// Row groups of one row, the route the options or the workspace bound may ask for: the stages
// over a single lane, compiled without any set's flags in the portable path's namespace.
#define VARNHOLT_ISA_NAMESPACE portable
#include "kernel_common/lanes.inc"
#include "kernel_legacy/lane_stages.inc"

namespace varnholt::legacy {

void advance_row_group_single(const GroupJob& job) {
  portable::advance_row_group<varnholt::portable::SingleLane>(job);
}

}  // namespace varnholt::legacy

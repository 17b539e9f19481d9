// Row groups of one instruction set (compiled once per set, with its flags and -mno-fma
// -ffp-contract=off; called only on processors that have the set), one row per lane, separate
// multiply and add: eight rows per group where the set's vector holds eight (AVX-512), with a
// last group of at most four rows on the four lanes of its VARNHOLT_QUAD_SET (lanes.inc); four
// rows per group otherwise. The lane types and stages are compiled into the set's own namespace.
#include "kernel_common/lanes.inc"
#include "kernel_legacy/lane_stages.inc"

namespace varnholt::legacy {
namespace {

using Lanes = varnholt::VARNHOLT_ISA_NAMESPACE::Lanes;
using QuadLanes = varnholt::VARNHOLT_ISA_NAMESPACE::QuadLanes;

// The set's groups of its own lanes: eight rows where its vector holds eight, else four.
void advance_group(const GroupJob& job) {
  if constexpr (Lanes::W == 8)
    VARNHOLT_ISA_NAMESPACE::advance_row_group<Lanes>(job);
  else
    VARNHOLT_ISA_NAMESPACE::advance_row_group<QuadLanes>(job);
}

}  // namespace

// With eight lanes, a last group of at most four rows takes the four-row groups of
// VARNHOLT_QUAD_SET.
const LanePath& VARNHOLT_THIS_PATH(lane_path)() {
  static const LanePath path =
      Lanes::W == 8
          ? LanePath{advance_group, 8, VARNHOLT_PATH_NAME(VARNHOLT_QUAD_SET, lane_path)().run}
          : LanePath{advance_group, 4, advance_group};
  return path;
}

}  // namespace varnholt::legacy

// Row groups of one instruction set (compiled once per set, with its flags and -mno-fma
// -ffp-contract=off; called only on processors that have the set), one row per lane, separate
// multiply and add: eight rows per group where the set's vector holds eight (AVX-512), with a
// last group of at most four rows on four lanes; four rows per group otherwise. The lane types
// and stages are compiled into the set's own namespace.
#include "kernel_common/lanes.inc"
#include "kernel_legacy/lane_stages.inc"

namespace varnholt::legacy {
namespace {

// The path of a set that runs Lanes (one vector) and QuadLanes (four lanes).
template <class Lanes, class QuadLanes>
const LanePath& lane_path_of_set() {
  constexpr auto four_rows = &VARNHOLT_ISA_NAMESPACE::advance_row_group<QuadLanes>;
  if constexpr (Lanes::W == 8) {
    static const LanePath path{&VARNHOLT_ISA_NAMESPACE::advance_row_group<Lanes>, 8, four_rows};
    return path;
  } else {
    static const LanePath path{four_rows, 4, four_rows};
    return path;
  }
}

}  // namespace

const LanePath& VARNHOLT_THIS_PATH(lane_path)() {
  return lane_path_of_set<varnholt::VARNHOLT_ISA_NAMESPACE::Lanes,
                          varnholt::VARNHOLT_ISA_NAMESPACE::QuadLanes>();
}

}  // namespace varnholt::legacy

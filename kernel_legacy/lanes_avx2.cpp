// Row groups in AVX2 registers: four rows per 256-bit vector, separate multiply and add. Compiled
// with -mavx2 -mno-fma -ffp-contract=off and called only on processors that have AVX2; the lane
// types and stages are compiled into this file's own namespace.
#define VARNHOLT_ISA_NAMESPACE avx2
#include "kernel_common/lanes.inc"
#include "kernel_legacy/lane_stages.inc"

namespace varnholt::legacy {

void advance_row_group_avx2(const GroupJob& job) {
#if defined(__AVX2__)
  avx2::advance_row_group<varnholt::avx2::Avx2Lanes>(job);
#else
  // Built for another processor family: the portable lanes, the same bits.
  avx2::advance_row_group<varnholt::avx2::FourLanes>(job);
#endif
}

const LanePath& avx2_lane_path() {
  static const LanePath path{advance_row_group_avx2, 4, advance_row_group_avx2};
  return path;
}

}  // namespace varnholt::legacy

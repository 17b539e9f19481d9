// Row groups in AVX-512 registers: eight rows per 512-bit vector, separate multiply and add.
// Compiled with -mavx512f -mavx512vl -mno-fma -ffp-contract=off and called only on processors
// that have AVX-512; the lane types and stages are compiled into this file's own namespace.
// Built for another processor family, eight rows in plain doubles: the same bits.
#define VARNHOLT_ISA_NAMESPACE avx512
#include "kernel_common/lanes.inc"
#include "kernel_legacy/lane_stages.inc"

namespace varnholt::legacy {

void advance_row_group_avx512(const GroupJob& job) {
#if defined(__AVX512F__)
  avx512::advance_row_group<varnholt::avx512::Avx512Lanes>(job);
#else
  avx512::advance_row_group<varnholt::avx512::EightLanes>(job);
#endif
}

const LanePath& avx512_lane_path() {
  static const LanePath path{advance_row_group_avx512, 8, advance_row_group_avx2};
  return path;
}

}  // namespace varnholt::legacy

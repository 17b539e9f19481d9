// Portable tiles: plain loops, any x86-64 (or other) processor. The same template serves every
// tile shape; the compiler may vectorise the row loop, which keeps each element's order.
#define VARNHOLT_ISA_NAMESPACE portable
#include "kernel_common/lanes.inc"
#include "kernel_current/microkernel.hpp"
#include "kernel_current/one_row_lanes.inc"
#include "kernel_current/panel_loops.hpp"

namespace varnholt::current {

namespace {

template <int MR, int NR>
void tile(std::int64_t kc, const double* a, const double* b, double* c, std::int64_t ldc) {
  double acc[NR][MR];
  for (int n = 0; n < NR; ++n)
    for (int r = 0; r < MR; ++r)
      acc[n][r] = c[n * ldc + r];
  for (std::int64_t q = 0; q < kc; ++q) {
    const double* aq = a + q * MR;
    const double* bq = b + q * NR;
    for (int n = 0; n < NR; ++n) {
      const double w = bq[n];
      for (int r = 0; r < MR; ++r)
        acc[n][r] = acc[n][r] + w * aq[r];
    }
  }
  for (int n = 0; n < NR; ++n)
    for (int r = 0; r < MR; ++r)
      c[n * ldc + r] = acc[n][r];
}

void scaled_1x16(std::int64_t len, const double* hi, const double* lo, const double* a, double* c,
                 std::int64_t ldc) {
  double acc[16];
  for (int n = 0; n < 16; ++n)
    acc[n] = c[n * ldc];
  for (std::int64_t f = 0; f < len; ++f)
    for (int n = 0; n < 16; ++n)
      acc[n] = acc[n] + (hi[n] * lo[f * 16 + n]) * a[f];
  for (int n = 0; n < 16; ++n)
    c[n * ldc] = acc[n];
}

}  // namespace

const TileKernels& portable_tile_kernels() {
  using L = varnholt::portable::FourLanes;
  static const TileKernels k = {
      tile<8, 6>,      tile<1, 8>,       tile<1, 16>,   tile<2, 24>,  tile<4, 12>,
      scaled_1x16,     scale_rows_loop,  sum_of_four_loop, pair_table<L>, pair_dot2<L>,
      pair_dot3<L>,    dot16<L>,         kron16<L>,     four16<L>,    quad_table<L>};
  return k;
}

}  // namespace varnholt::current

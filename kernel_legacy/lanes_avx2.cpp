// Row groups in AVX2 registers: four rows per 256-bit vector, separate multiply and add. Compiled
// with -mavx2 -mno-fma -ffp-contract=off and called only on processors that have AVX2. Nothing
// from a shared header with inline code is used here, so no AVX2 instruction can reach the
// portable path through the linker's choice between duplicate inline functions.
#include <immintrin.h>

#define VARNHOLT_LANE_NAMESPACE avx2
#include "kernel_legacy/lane_stages.hpp"

namespace varnholt::legacy {

namespace avx2 {

// Lane entries are 32-byte aligned (the workspace layout keeps every table on 64 bytes); output
// rows are not.
struct Avx2Lanes {
  static constexpr int W = 4;
  using V = __m256d;
  static V zero() { return _mm256_setzero_pd(); }
  static V bcast(const double* p) { return _mm256_broadcast_sd(p); }
  static V load(const double* p) { return _mm256_load_pd(p); }
  static void store(double* p, V x) { _mm256_store_pd(p, x); }
  static V add(V a, V b) { return _mm256_add_pd(a, b); }
  static V mul(V a, V b) { return _mm256_mul_pd(a, b); }
  static void store_rows(double* out, V x, int rows) {
    if (rows == 4) {
      _mm256_storeu_pd(out, x);
      return;
    }
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, x);
    for (int r = 0; r < rows; ++r)
      out[r] = lanes[r];
  }
};

}  // namespace avx2

void advance_row_group_avx2(const GroupJob& job) {
  avx2::advance_row_group<avx2::Avx2Lanes>(job);
}

}  // namespace varnholt::legacy

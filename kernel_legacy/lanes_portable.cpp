// Row groups without processor-specific instructions: four rows per group in plain doubles (the
// compiler may pair them in SSE2 registers), or one row at a time. Same operations, same order,
// same bits as the AVX2 path.
#define VARNHOLT_LANE_NAMESPACE portable
#include "kernel_legacy/lane_stages.hpp"

namespace varnholt::legacy {

namespace portable {

struct alignas(32) Double4 {
  double v[4];
};

struct FourLanes {
  static constexpr int W = 4;
  using V = Double4;
  static V zero() { return {{0.0, 0.0, 0.0, 0.0}}; }
  static V bcast(const double* p) { return {{*p, *p, *p, *p}}; }
  static V load(const double* p) { return {{p[0], p[1], p[2], p[3]}}; }
  static void store(double* p, const V& x) {
    for (int r = 0; r < 4; ++r)
      p[r] = x.v[r];
  }
  static V add(const V& a, const V& b) {
    return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
  }
  static V mul(const V& a, const V& b) {
    return {{a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3]}};
  }
  static void store_rows(double* out, const V& x, int rows) {
    for (int r = 0; r < rows; ++r)
      out[r] = x.v[r];
  }
};

// Lanes of one double: the same code run for one row at a time.
struct SingleLane {
  static constexpr int W = 1;
  using V = double;
  static V zero() { return 0.0; }
  static V bcast(const double* p) { return *p; }
  static V load(const double* p) { return *p; }
  static void store(double* p, V x) { *p = x; }
  static V add(V a, V b) { return a + b; }
  static V mul(V a, V b) { return a * b; }
  static void store_rows(double* out, V x, int) { *out = x; }
};

}  // namespace portable

void advance_row_group_portable(const GroupJob& job) {
  portable::advance_row_group<portable::FourLanes>(job);
}

void advance_row_group_single(const GroupJob& job) {
  portable::advance_row_group<portable::SingleLane>(job);
}

}  // namespace varnholt::legacy

// Body of the block product, compiled once per instruction set: the including file defines
// VARNHOLT_ISA_NAMESPACE, VARNHOLT_VECTOR_LANES and the register tile VARNHOLT_TILE_VECTORS
// (vectors of rows) by VARNHOLT_TILE_COLUMNS (columns, at most 6). Vectors run across
// independent rows; every lane performs the same multiply, then add, in the same order as the
// scalar remainder loop, so the tile shape changes no result.
#include "kernel_fast/block_product.hpp"

namespace varnholt::fast::VARNHOLT_ISA_NAMESPACE {

namespace {

constexpr int kLanes = VARNHOLT_VECTOR_LANES;
typedef double Vec __attribute__((vector_size(8 * kLanes)));
// The same vector at any address of a double.
typedef double VecAt __attribute__((vector_size(8 * kLanes), aligned(8), may_alias));

inline Vec load(const double* p) {
  return *reinterpret_cast<const VecAt*>(p);
}

inline void store(double* p, Vec v) {
  *reinterpret_cast<VecAt*>(p) = v;
}

inline Vec broadcast(const double* p) {
#if VARNHOLT_VECTOR_LANES == 4
  return Vec{*p, *p, *p, *p};
#else
  return Vec{*p, *p};
#endif
}

// RV vectors of kLanes rows from t0, JB columns; the RV*JB sums stay in registers.
template <int RV, int JB>
__attribute__((always_inline)) inline void vector_tile(std::int64_t K, const double* const* in,
                                                       std::int64_t t0, const double* W,
                                                       std::int64_t ldw, double* out,
                                                       std::int64_t ostride) {
  Vec acc[RV][JB];
  for (int r = 0; r < RV; ++r)
    for (int j = 0; j < JB; ++j)
      acc[r][j] = Vec{};  // +0 in every lane
  const double* w[JB];
  for (int j = 0; j < JB; ++j)
    w[j] = W + j * ldw;
  for (std::int64_t a = 0; a < K; ++a) {
    const double* row = in[a] + t0;
    Vec x[RV];
    for (int r = 0; r < RV; ++r)
      x[r] = load(row + kLanes * r);
    for (int j = 0; j < JB; ++j) {
      const Vec b = broadcast(w[j] + a);
      for (int r = 0; r < RV; ++r)
        acc[r][j] = acc[r][j] + x[r] * b;
    }
  }
  for (int r = 0; r < RV; ++r)
    for (int j = 0; j < JB; ++j)
      store(out + j * ostride + t0 + kLanes * r, acc[r][j]);
}

// One row t, JB columns.
template <int JB>
void scalar_tile(std::int64_t K, const double* const* in, std::int64_t t, const double* W,
                 std::int64_t ldw, double* out, std::int64_t ostride) {
  double acc[JB];
  for (int j = 0; j < JB; ++j)
    acc[j] = 0.0;
  for (std::int64_t a = 0; a < K; ++a) {
    const double x = in[a][t];
    for (int j = 0; j < JB; ++j)
      acc[j] = acc[j] + x * W[a + j * ldw];
  }
  for (int j = 0; j < JB; ++j)
    out[j * ostride + t] = acc[j];
}

template <int JB>
void column_block(const BlockProduct& b, const double* W, double* out) {
  const std::int64_t K = b.K, ldw = b.ldw, ostride = b.ostride, rows = b.rows;
  const double* const* in = b.in;
  std::int64_t t = 0;
  constexpr int RV = VARNHOLT_TILE_VECTORS;
  for (; t + RV * kLanes <= rows; t += RV * kLanes)
    vector_tile<RV, JB>(K, in, t, W, ldw, out, ostride);
  for (; t + kLanes <= rows; t += kLanes)
    vector_tile<1, JB>(K, in, t, W, ldw, out, ostride);
  for (; t < rows; ++t)
    scalar_tile<JB>(K, in, t, W, ldw, out, ostride);
}

template <int RV>
void term_tile(const TermSums& s, std::int64_t t0) {
  Vec hv[RV];
  for (int r = 0; r < RV; ++r)
    hv[r] = load(s.h + t0 + kLanes * r);
  for (std::int64_t m = 0; m < s.T; ++m)
    for (int r = 0; r < RV; ++r)
      hv[r] = hv[r] + load(s.x[m] + t0 + kLanes * r);
  for (int r = 0; r < RV; ++r)
    store(s.h + t0 + kLanes * r, hv[r]);
}

void term_row(const TermSums& s, std::int64_t t) {
  double h = s.h[t];
  for (std::int64_t m = 0; m < s.T; ++m)
    h = h + s.x[m][t];
  s.h[t] = h;
}

}  // namespace

void term_sums(const TermSums& s) {
  std::int64_t t = 0;
  constexpr int RV = VARNHOLT_TILE_VECTORS;
  for (; t + RV * kLanes <= s.rows; t += RV * kLanes)
    term_tile<RV>(s, t);
  for (; t + kLanes <= s.rows; t += kLanes)
    term_tile<1>(s, t);
  for (; t < s.rows; ++t)
    term_row(s, t);
}

void block_product(const BlockProduct& b) {
  constexpr std::int64_t kColumns = VARNHOLT_TILE_COLUMNS;
  for (std::int64_t j0 = 0; j0 < b.J; j0 += kColumns) {
    const double* W = b.W + j0 * b.ldw;
    double* out = b.out + j0 * b.ostride;
    switch (b.J - j0 < kColumns ? b.J - j0 : kColumns) {
      case 1:
        column_block<1>(b, W, out);
        break;
      case 2:
        column_block<2>(b, W, out);
        break;
      case 3:
        column_block<3>(b, W, out);
        break;
      case 4:
        column_block<4>(b, W, out);
        break;
      case 5:
        column_block<5>(b, W, out);
        break;
      default:
        column_block<6>(b, W, out);
        break;
    }
  }
}

}  // namespace varnholt::fast::VARNHOLT_ISA_NAMESPACE

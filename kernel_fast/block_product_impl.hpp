// Body of the block product, compiled once per instruction set: the including file defines
// VARNHOLT_ISA_NAMESPACE, VARNHOLT_VECTOR_LANES and the register tile VARNHOLT_TILE_VECTORS
// (vectors of rows) by VARNHOLT_TILE_COLUMNS (columns, at most 6). Vectors run across
// independent rows; every lane performs the same multiply, then add, in the same order as the
// scalar remainder loop, so the tile shape changes no result.
#include <cstring>

#include "kernel_fast/block_product.hpp"

namespace varnholt::fast::VARNHOLT_ISA_NAMESPACE {

namespace {

constexpr int kLanes = VARNHOLT_VECTOR_LANES;
typedef double Vec __attribute__((vector_size(8 * kLanes)));

inline Vec load(const double* p) {
  Vec v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store(double* p, Vec v) {
  std::memcpy(p, &v, sizeof v);
}

inline Vec broadcast(const double* p) {
#if VARNHOLT_VECTOR_LANES == 4
  return Vec{*p, *p, *p, *p};
#else
  return Vec{*p, *p};
#endif
}

// RV vectors of kLanes rows from t0, JB columns.
template <int RV, int JB>
void vector_tile(const BlockProduct& b, std::int64_t t0, const double* W, double* out) {
  Vec acc[RV][JB];
  for (int r = 0; r < RV; ++r)
    for (int j = 0; j < JB; ++j)
      acc[r][j] = Vec{};  // +0 in every lane
  for (std::int64_t a = 0; a < b.K; ++a) {
    const double* row = b.in[a] + t0;
    Vec x[RV];
    for (int r = 0; r < RV; ++r)
      x[r] = load(row + kLanes * r);
    for (int j = 0; j < JB; ++j) {
      const Vec w = broadcast(W + a + j * b.ldw);
      for (int r = 0; r < RV; ++r)
        acc[r][j] = acc[r][j] + x[r] * w;
    }
  }
  for (int r = 0; r < RV; ++r)
    for (int j = 0; j < JB; ++j)
      store(out + j * b.ostride + t0 + kLanes * r, acc[r][j]);
}

// One row t, JB columns.
template <int JB>
void scalar_tile(const BlockProduct& b, std::int64_t t, const double* W, double* out) {
  double acc[JB];
  for (int j = 0; j < JB; ++j)
    acc[j] = 0.0;
  for (std::int64_t a = 0; a < b.K; ++a) {
    const double x = b.in[a][t];
    for (int j = 0; j < JB; ++j)
      acc[j] = acc[j] + x * W[a + j * b.ldw];
  }
  for (int j = 0; j < JB; ++j)
    out[j * b.ostride + t] = acc[j];
}

template <int JB>
void column_block(const BlockProduct& b, const double* W, double* out) {
  std::int64_t t = 0;
  constexpr int RV = VARNHOLT_TILE_VECTORS;
  for (; t + RV * kLanes <= b.rows; t += RV * kLanes)
    vector_tile<RV, JB>(b, t, W, out);
  for (; t + kLanes <= b.rows; t += kLanes)
    vector_tile<1, JB>(b, t, W, out);
  for (; t < b.rows; ++t)
    scalar_tile<JB>(b, t, W, out);
}

}  // namespace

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

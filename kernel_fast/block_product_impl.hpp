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

// Terms [m0, m0 + G) of a term sum for RV vectors of rows from t0, added to hv in term order.
template <int RV, int G>
void term_group(const TermSums& s, std::int64_t t0, std::int64_t m0, Vec* hv) {
  Vec acc[G][RV];
  for (int g = 0; g < G; ++g)
    for (int r = 0; r < RV; ++r)
      acc[g][r] = Vec{};
  const double* x[G];
  for (int g = 0; g < G; ++g)
    x[g] = s.base[m0 + g] + t0;
  for (std::int64_t a = 0; a < s.K; ++a)
    for (int g = 0; g < G; ++g) {
      const Vec w = broadcast(s.w[m0 + g] + a);
      const double* row = x[g] + a * s.stride[m0 + g];
      for (int r = 0; r < RV; ++r)
        acc[g][r] = acc[g][r] + load(row + kLanes * r) * w;
    }
  for (int g = 0; g < G; ++g)
    for (int r = 0; r < RV; ++r)
      hv[r] = hv[r] + acc[g][r];
}

template <int RV>
void term_tile(const TermSums& s, std::int64_t t0) {
  Vec hv[RV];
  for (int r = 0; r < RV; ++r)
    hv[r] = load(s.h + t0 + kLanes * r);
  std::int64_t m = 0;
  while (m < s.T) {
    if (s.w[m] == nullptr) {
      for (int r = 0; r < RV; ++r)
        hv[r] = hv[r] + load(s.base[m] + t0 + kLanes * r);
      ++m;
      continue;
    }
    // A run of up to six terms to form, side by side.
    std::int64_t e = m + 1;
    while (e < s.T && e - m < 6 && s.w[e] != nullptr)
      ++e;
    switch (e - m) {
      case 1:
        term_group<RV, 1>(s, t0, m, hv);
        break;
      case 2:
        term_group<RV, 2>(s, t0, m, hv);
        break;
      case 3:
        term_group<RV, 3>(s, t0, m, hv);
        break;
      case 4:
        term_group<RV, 4>(s, t0, m, hv);
        break;
      case 5:
        term_group<RV, 5>(s, t0, m, hv);
        break;
      default:
        term_group<RV, 6>(s, t0, m, hv);
        break;
    }
    m = e;
  }
  for (int r = 0; r < RV; ++r)
    store(s.h + t0 + kLanes * r, hv[r]);
}

void term_row(const TermSums& s, std::int64_t t) {
  double h = s.h[t];
  for (std::int64_t m = 0; m < s.T; ++m) {
    if (s.w[m] == nullptr) {
      h = h + s.base[m][t];
      continue;
    }
    double acc = 0.0;
    for (std::int64_t a = 0; a < s.K; ++a)
      acc = acc + s.base[m][t + a * s.stride[m]] * s.w[m][a];
    h = h + acc;
  }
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

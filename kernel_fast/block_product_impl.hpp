// Body of the block product, compiled once per instruction set: the including file defines
// VARNHOLT_ISA_NAMESPACE, VARNHOLT_VECTOR_LANES and the register tile VARNHOLT_TILE_VECTORS
// (vectors of rows) by VARNHOLT_TILE_COLUMNS (columns, 6), which narrower column blocks widen
// by taking several slices. Vectors run across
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

// Columns [j0, j0 + JB) of SB consecutive slices, positioned at the first of them.
struct Panel {
  std::int64_t K;
  const double* const* in;  // K row vectors of the first slice, then K of the next
  std::int64_t in_offset;
  const double* W;
  std::int64_t ldw;
  double* out;
  std::int64_t ostride, slice_out;
};

// SB slices, RV vectors of kLanes rows from t0, JB columns: SB*RV*JB <= 12 sums in registers.
// One slice loads its row vectors and then takes the weights one by one; several slices share
// each weight, taken once for all of them.
template <int SB, int RV, int JB>
__attribute__((always_inline)) inline void vector_tile(const Panel& p, std::int64_t t0) {
  Vec acc[SB][RV][JB];
  for (int s = 0; s < SB; ++s)
    for (int r = 0; r < RV; ++r)
      for (int j = 0; j < JB; ++j)
        acc[s][r][j] = Vec{};  // +0 in every lane
  const double* w[JB];
  for (int j = 0; j < JB; ++j)
    w[j] = p.W + j * p.ldw;
  const double* const* in[SB];
  for (int s = 0; s < SB; ++s)
    in[s] = p.in + s * p.K;
#pragma GCC unroll 2
  for (std::int64_t a = 0; a < p.K; ++a) {
    if constexpr (SB == 1) {
      const double* row = in[0][a] + p.in_offset + t0;
      Vec x[RV];
      for (int r = 0; r < RV; ++r)
        x[r] = load(row + kLanes * r);
      for (int j = 0; j < JB; ++j) {
        const Vec b = broadcast(w[j] + a);
        for (int r = 0; r < RV; ++r)
          acc[0][r][j] = acc[0][r][j] + x[r] * b;
      }
    } else {
      Vec b[JB];
      for (int j = 0; j < JB; ++j)
        b[j] = broadcast(w[j] + a);
      for (int s = 0; s < SB; ++s) {
        const double* row = in[s][a] + p.in_offset + t0;
        for (int r = 0; r < RV; ++r) {
          const Vec x = load(row + kLanes * r);
          for (int j = 0; j < JB; ++j)
            acc[s][r][j] = acc[s][r][j] + x * b[j];
        }
      }
    }
  }
  for (int s = 0; s < SB; ++s)
    for (int r = 0; r < RV; ++r)
      for (int j = 0; j < JB; ++j)
        store(p.out + s * p.slice_out + j * p.ostride + t0 + kLanes * r, acc[s][r][j]);
}

// One row t of one slice, JB columns.
template <int JB>
void scalar_tile(const Panel& p, std::int64_t t, std::int64_t s) {
  const double* const* in = p.in + s * p.K;
  double* out = p.out + s * p.slice_out;
  double acc[JB];
  for (int j = 0; j < JB; ++j)
    acc[j] = 0.0;
  for (std::int64_t a = 0; a < p.K; ++a) {
    const double x = in[a][p.in_offset + t];
    for (int j = 0; j < JB; ++j)
      acc[j] = acc[j] + x * p.W[a + j * p.ldw];
  }
  for (int j = 0; j < JB; ++j)
    out[j * p.ostride + t] = acc[j];
}

template <int SB, int JB>
void panel(const Panel& p, std::int64_t rows) {
  std::int64_t t = 0;
  constexpr int RV = VARNHOLT_TILE_VECTORS;
  for (; t + RV * kLanes <= rows; t += RV * kLanes)
    vector_tile<SB, RV, JB>(p, t);
  for (; t + kLanes <= rows; t += kLanes)
    vector_tile<SB, 1, JB>(p, t);
  for (; t < rows; ++t)
    for (int s = 0; s < SB; ++s)
      scalar_tile<JB>(p, t, s);
}

constexpr int kColumns = VARNHOLT_TILE_COLUMNS;

// Slices [s0, s0 + SB): each full block of kColumns columns slice by slice while the slice's
// row vectors are in cache, then the last R < kColumns columns of all SB slices in one tile.
template <int SB, int R>
void slice_group(const BlockProduct& b, std::int64_t s0) {
  const std::int64_t full = b.J - R;
  for (std::int64_t s = s0; s < s0 + SB; ++s) {
    Panel p{b.K,   b.in + s * b.K,          b.in_offset, b.W,
            b.ldw, b.out + s * b.slice_out, b.ostride,   b.slice_out};
    for (std::int64_t j0 = 0; j0 < full; j0 += kColumns) {
      panel<1, kColumns>(p, b.rows);
      p.W += kColumns * b.ldw;
      p.out += kColumns * b.ostride;
    }
  }
  if constexpr (R > 0) {
    const Panel p{b.K,         b.in + s0 * b.K,
                  b.in_offset, b.W + full * b.ldw,
                  b.ldw,       b.out + s0 * b.slice_out + full * b.ostride,
                  b.ostride,   b.slice_out};
    panel<SB, R>(p, b.rows);
  }
}

// Fewer columns than a full tile take several slices at once, so that the tile keeps about
// twelve sums.
template <int R>
void product_with_last_columns(const BlockProduct& b) {
  constexpr int SB = R == 0 || R >= 4 ? 1 : kColumns / R;
  std::int64_t s = 0;
  for (; s + SB <= b.slices; s += SB)
    slice_group<SB, R>(b, s);
  for (; s < b.slices; ++s)
    slice_group<1, R>(b, s);
}

// G sums from sum c0 on, RV vectors of rows from t0: the G chains of additions interleaved.
template <int G, int RV>
void term_tile(const TermSums& s, std::int64_t c0, std::int64_t t0) {
  Vec hv[G][RV];
  const double* const* x[G];
  for (int g = 0; g < G; ++g) {
    x[g] = s.x + (c0 + g) * s.T;
    for (int r = 0; r < RV; ++r)
      hv[g][r] = load(s.h + (c0 + g) * s.hstride + t0 + kLanes * r);
  }
  for (std::int64_t m = 0; m < s.T; ++m)
    for (int g = 0; g < G; ++g)
      for (int r = 0; r < RV; ++r)
        hv[g][r] = hv[g][r] + load(x[g][m] + t0 + kLanes * r);
  for (int g = 0; g < G; ++g)
    for (int r = 0; r < RV; ++r)
      store(s.h + (c0 + g) * s.hstride + t0 + kLanes * r, hv[g][r]);
}

template <int G>
void term_group(const TermSums& s, std::int64_t c0) {
  std::int64_t t = 0;
  constexpr int RV = VARNHOLT_TILE_VECTORS;
  for (; t + RV * kLanes <= s.rows; t += RV * kLanes)
    term_tile<G, RV>(s, c0, t);
  for (; t + kLanes <= s.rows; t += kLanes)
    term_tile<G, 1>(s, c0, t);
  for (; t < s.rows; ++t)
    for (int g = 0; g < G; ++g) {
      const double* const* x = s.x + (c0 + g) * s.T;
      double* h = s.h + (c0 + g) * s.hstride;
      double sum = h[t];
      for (std::int64_t m = 0; m < s.T; ++m)
        sum = sum + x[m][t];
      h[t] = sum;
    }
}

}  // namespace

void term_sums(const TermSums& s) {
  constexpr std::int64_t kSums = 4;
  std::int64_t c = 0;
  for (; c + kSums <= s.count; c += kSums)
    term_group<kSums>(s, c);
  for (; c < s.count; ++c)
    term_group<1>(s, c);
}

void block_product(const BlockProduct& b) {
  static_assert(kColumns == 6, "the cases below cover the remainders of six columns");
  if (b.J <= 0) return;
  switch (b.J % kColumns) {
    case 0:
      product_with_last_columns<0>(b);
      break;
    case 1:
      product_with_last_columns<1>(b);
      break;
    case 2:
      product_with_last_columns<2>(b);
      break;
    case 3:
      product_with_last_columns<3>(b);
      break;
    case 4:
      product_with_last_columns<4>(b);
      break;
    default:
      product_with_last_columns<5>(b);
      break;
  }
}

}  // namespace varnholt::fast::VARNHOLT_ISA_NAMESPACE

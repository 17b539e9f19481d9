// The one arithmetic primitive of the fast kernel and the answers: a small matrix product over
// row vectors.
//
// For every slice s < slices, column j < J and row t < rows:
//   out[s*slice_out + j*ostride + t] = (...((0 + W[0 + j*ldw]*x(s, 0)[t])
//                                      + W[1 + j*ldw]*x(s, 1)[t]) + ...)
//                                      + W[K-1 + j*ldw]*x(s, K-1)[t],
// x(s, a) = in[s*K + a] + in_offset,
// the summation index ascending, each product rounded before it is added. The slices are
// products of different row vectors with the same weights. The rows are the independent lanes;
// blocking over rows, columns and slices changes no element, so the portable and the AVX2 paths
// give the same bits.
#pragma once

#include <cstdint>

#include "kernel_common/isa_paths.hpp"

namespace varnholt {
struct CallContext;
}  // namespace varnholt

namespace varnholt::compute {

struct BlockProduct {
  std::int64_t rows = 0;
  std::int64_t K = 0;                 // length of every sum
  const double* const* in = nullptr;  // K row vectors of length rows for each slice
  std::int64_t in_offset = 0;         // added to every pointer of in
  const double* W = nullptr;          // weight of term a in column j: W[a + j*ldw]
  std::int64_t ldw = 0;
  std::int64_t J = 0;     // number of columns
  double* out = nullptr;  // column j of slice s at out + s*slice_out + j*ostride
  std::int64_t ostride = 0;
  std::int64_t slices = 1;
  std::int64_t slice_out = 0;
};

using BlockProductFn = void(const BlockProduct&);

// Running sums of row vectors formed already: for every sum c < count and row t < rows,
//   h_c[t] = (((h_c[t] + x_c0[t]) + x_c1[t]) + ...) + x_c(T-1)[t],
// with h_c = h + c*hstride and x_cm = x[c*T + m]. The sums are independent, so several run
// interleaved; each keeps its order.
struct TermSums {
  std::int64_t rows = 0;
  std::int64_t T = 0;
  const double* const* x = nullptr;  // T row vectors of each sum
  double* h = nullptr;
  std::int64_t count = 1;
  std::int64_t hstride = 0;
};

using TermSumsFn = void(const TermSums&);

// The routines of one instruction set's path, and whether it takes the wide blocks where they
// pay (kernel_fast/tuning.hpp: kWideBlockRows).
struct ProductPath {
  BlockProductFn* product;
  TermSumsFn* sums;
  bool wide_blocks;
};

// <set>_product_path(), each from block_product_isa.cpp compiled for that set.
VARNHOLT_DECLARE_PATHS(ProductPath, product_path)

// The path of the set the call's context resolved (block_product_path.cpp, compiled without a
// set's flags, as is everything but the routines of the sets' own sources).
const ProductPath& product_path(const CallContext& context);

}  // namespace varnholt::compute

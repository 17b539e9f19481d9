// The one arithmetic primitive of the fast kernel: a small matrix product over row vectors.
//
// For every column j < J and row t < rows:
//   out[j*ostride + t] = (...((0 + W[0 + j*ldw]*in[0][t]) + W[1 + j*ldw]*in[1][t]) + ...)
//                        + W[K-1 + j*ldw]*in[K-1][t],
// the summation index ascending, each product rounded before it is added. The rows are the
// independent lanes; blocking over rows and columns changes no element, so the portable and the
// AVX2 paths give the same bits.
#pragma once

#include <cstdint>

#include "kernel_common/isa.hpp"

namespace varnholt::fast {

struct BlockProduct {
  std::int64_t rows = 0;
  std::int64_t K = 0;                 // length of every sum
  const double* const* in = nullptr;  // K row vectors of length rows
  const double* W = nullptr;          // weight of term a in column j: W[a + j*ldw]
  std::int64_t ldw = 0;
  std::int64_t J = 0;     // number of columns
  double* out = nullptr;  // column j at out + j*ostride
  std::int64_t ostride = 0;
};

using BlockProductFn = void(const BlockProduct&);

// A running sum of row vectors formed already: for every row t < rows,
//   h[t] = (((h[t] + x[0][t]) + x[1][t]) + ...) + x[T-1][t].
struct TermSums {
  std::int64_t rows = 0;
  std::int64_t T = 0;
  const double* const* x = nullptr;  // T row vectors
  double* h = nullptr;
};

using TermSumsFn = void(const TermSums&);

using varnholt::Isa;

namespace portable {
void block_product(const BlockProduct& b);
void term_sums(const TermSums& s);
}  // namespace portable
namespace avx2 {
void block_product(const BlockProduct& b);
void term_sums(const TermSums& s);
}  // namespace avx2

// The path for an instruction set; AVX2 falls back to portable when the processor lacks it.
BlockProductFn* block_product_for(Isa isa);
TermSumsFn* term_sums_for(Isa isa);
using varnholt::avx2_available;
using varnholt::best_isa;

}  // namespace varnholt::fast

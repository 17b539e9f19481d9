// The blocked product C = PREV * W of one stage term: PREV is a previous-step array [N4, K]
// (rows first), W holds one weight vector of length K per column (one column per index tuple),
// and column n of C is contract(PREV, W(:, n)) for the rows of one row block.
//
// Loops, outermost first: summation chunks of KC steps (PREV rows of the block packed once per
// chunk), micro-columns of NR weight columns (their panel generated for the chunk only, never the
// whole W), row tiles of MR rows. C holds each element's running sum from +0 across the chunks,
// so every element still sums its terms in ascending q.
#pragma once

#include <cstdint>

#include "kernel_current/microkernel.hpp"

namespace varnholt::current {

// Register tile and chunk length used for a call, chosen from the row count.
struct ProductShape {
  int MR = 8;
  int NR = 6;
  std::int64_t KC = 256;
  TileFn tile = nullptr;
};

// The call's blocking plan: tile shape, row blocks, scratch per block.
struct ProductPlan {
  const TileKernels* kernels = nullptr;
  ProductShape shape;
  std::int64_t row_block = 0;  // rows per block (the last block may be shorter)
  std::int64_t ldc = 0;        // row_block rounded up to MR: the column stride of every C
};

// The plan of a stage with `columns` weight columns (sorted index tuples) over N4 rows.
ProductPlan make_product_plan(const TileKernels& tiles, std::int64_t N4, std::int64_t columns);

// Weights of micro-column jr (columns jr*NR .. jr*NR + NR - 1) at summation steps [q0, q1),
// packed [q - q0][NR]. Returns a pointer to the panel, either into scratch (KC*NR doubles) or
// into weights packed beforehand.
struct ScaledWeights;
struct PanelSource {
  const double* (*panel)(const void* ctx, std::int64_t jr, std::int64_t q0, std::int64_t q1,
                         double* scratch);
  const void* ctx;
  // Set for weights of the form hi * lo, which a one-row plan forms inside the tile.
  const ScaledWeights* scaled = nullptr;
};

// Scratch of the product: packed rows (ldc*KC) and one weight panel (KC*NR).
struct ProductScratch {
  double* rows;
  double* panel;
};
std::int64_t product_scratch_size(const ProductPlan& plan);
ProductScratch carve_product_scratch(const ProductPlan& plan, double* arena);

// C [ldc, micro_columns*NR] (column-major) = PREV rows row0 .. row0+rows-1 times the weights of
// src, each element from +0 over q = 0..K-1 ascending. Rows past `rows` and padding columns hold
// values nobody reads.
void blocked_product(const ProductPlan& plan, const double* PREV, std::int64_t N4,
                     std::int64_t row0, std::int64_t rows, std::int64_t K,
                     std::int64_t micro_columns, const PanelSource& src, double* C,
                     const ProductScratch& scratch);

// Panel sources shared by the stages.

// Weights packed beforehand for all K steps: [jr][q][NR].
struct PackedWeights {
  const double* data;
  std::int64_t K;
  int NR;
};
PanelSource packed_source(const PackedWeights& w);

// Weights that are one product hi(s) * lo(f) of a slow-index and a fast-index table, with
// q = s*nlo + f: hi packed [jr][s][NR] (nhi rows per micro-column), lo packed [jr][f][NR].
struct ScaledWeights {
  const TileKernels* kernels;
  const double* hi;
  const double* lo;
  std::int64_t nhi;
  std::int64_t nlo;
  int NR;
};
PanelSource scaled_source(const ScaledWeights& w);

}  // namespace varnholt::current

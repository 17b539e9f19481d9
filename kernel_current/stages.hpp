// The order stages of one step. Each reads only the previous state (StageContext) and the
// transition arrays, and writes slot v of one output (every arrangement of its trailing indices).
//
// A stage computes its sorted index tuples in blocks: for a block it packs the weight tables of
// its tuples (one micro-column of NR tuples after another), then for every row block runs one
// blocked product per term and adds the partial vectors of each tuple into its output column in
// the fixed left-to-right order. The other arrangements are copied at the end of the stage.
#pragma once

#include <cstdint>

#include "kernel_current/blocked_product.hpp"
#include "kernel_current/extents.hpp"
#include "kernel_current/workspace.hpp"

namespace varnholt::current {

// Transition derivative arrays: IN5 [N5, N5], IN6 [N5, N5^2], IN7 [N5, N5^3], IN8 [N5, N5^4].
struct Transition {
  const double* IN5;
  const double* IN6;
  const double* IN7;
  const double* IN8;
};

// Columns of IN5..IN8 over their first index (the component), by the trailing indices:
// x(a) = IN5(:, a), S(a, b) = IN6(:, a, b), T(a, b, c) = IN7(:, a, b, c), U(a, b, c, d).
struct TransitionColumns {
  const Transition& g;
  const Extents& e;
  const double* x(std::int64_t a) const { return g.IN5 + a * e.N5; }
  const double* S(std::int64_t a, std::int64_t b) const { return g.IN6 + (a + b * e.N5) * e.N5; }
  const double* T(std::int64_t a, std::int64_t b, std::int64_t c) const {
    return g.IN7 + (a + b * e.N5 + c * e.pow[2]) * e.N5;
  }
  const double* U(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) const {
    return g.IN8 + (a + b * e.N5 + c * e.pow[2] + d * e.pow[3]) * e.N5;
  }
};

struct StageContext {
  const Extents& e;
  const TileKernels& tiles;  // the instruction set's tiles
  const Transition& g;
  Workspace& w;
  std::int64_t scratch_budget;  // doubles
  // The state the step reads, [N4, N5^k]: the inputs IN1..IN4 at the first step, the
  // workspace's PREV1..PREV4 after it.
  const double *PREV1, *PREV2, *PREV3, *PREV4;
};

// Scratch a stage uses per computed column (tables and partial results, in doubles) and its
// number of columns; the block size follows from the budget.
struct StageNeed {
  std::int64_t columns;
  std::int64_t per_column;
};
StageNeed stage_need(const Extents& e, const ProductPlan& plan, int order);
// The plan of the order-k stage: its tile shape depends on the rows and its column count.
ProductPlan stage_plan(const Extents& e, const TileKernels& tiles, int order);
// Columns per block within a scratch budget of `budget` doubles: a multiple of NR, at least NR,
// at most the columns rounded up to NR.
std::int64_t block_columns(const ProductPlan& plan, const StageNeed& need, std::int64_t budget);
std::int64_t stage_scratch(const ProductPlan& plan, const StageNeed& need, std::int64_t budget);

void order_one_stage(const StageContext& sc, std::int64_t v, double* OUT1);
void order_two_stage(const StageContext& sc, std::int64_t v, double* OUT2);
void order_three_stage(const StageContext& sc, std::int64_t v, double* OUT3);
void order_four_stage(const StageContext& sc, std::int64_t v, double* OUT4);

// The plain-loop stages of small problems: the same sums without the blocked machinery.
void direct_order_one(const StageContext& sc, std::int64_t v, double* OUT1);
void direct_order_two(const StageContext& sc, std::int64_t v, double* OUT2);
void direct_order_three(const StageContext& sc, std::int64_t v, double* OUT3);
void direct_order_four(const StageContext& sc, std::int64_t v, double* OUT4);

// Orders three and four with a single row (N4 = 1), lanes across kGroupTuples tuples; their scratch
// in doubles.
void order_three_one_row(const StageContext& sc, std::int64_t v, double* OUT3);
void order_four_one_row(const StageContext& sc, std::int64_t v, double* OUT4);
std::int64_t one_row_scratch(const Extents& e);

// Lane table of the one-row stages: dst[m][n] = column(n)[m], m < len, n < kGroupTuples.
template <class Column>
void gather_lanes(std::int64_t len, double* dst, Column column) {
  for (int n = 0; n < kGroupTuples; ++n) {
    const double* src = column(n);
    for (std::int64_t m = 0; m < len; ++m)
      dst[m * kGroupTuples + n] = src[m];
  }
}

// Copies every sorted column of OUTk(:, v, ...) (k = 2..4), unchanged, to the other
// arrangements of its index values.
void fill_arrangements(const Extents& e, std::int64_t v, int k, double* OUT);

// Tables of one micro-column, [index][NR] with the NR columns contiguous: over pairs (a, b)
// (index a + b*N5), dst[(b*N5 + a)*NR + n] = value(n, b, a); over one index,
// dst[m*NR + n] = value(n, m).
template <class Value>
void pack_pairs(std::int64_t N5, int NR, double* dst, Value value) {
  for (std::int64_t b = 0; b < N5; ++b)
    for (std::int64_t a = 0; a < N5; ++a, dst += NR)
      for (int n = 0; n < NR; ++n)
        dst[n] = value(n, b, a);
}
template <class Value>
void pack_columns(std::int64_t len, int NR, double* dst, Value value) {
  for (std::int64_t m = 0; m < len; ++m, dst += NR)
    for (int n = 0; n < NR; ++n)
      dst[n] = value(n, m);
}

// Weight-table packing into micro-column layout [jr][index][NR]: dst points at the element of
// index 0 of one column, so consecutive indices lie NR apart.
// kron(u, v) of two columns of length N5: dst[(b*N5 + a)*NR] = u[b] * v[a].
inline void pack_kron(const double* u, const double* v, std::int64_t N5, int NR, double* dst) {
  for (std::int64_t b = 0; b < N5; ++b)
    for (std::int64_t a = 0; a < N5; ++a)
      dst[(b * N5 + a) * NR] = u[b] * v[a];
}
// A column of length n: dst[m*NR] = u[m].
inline void pack_column(const double* u, std::int64_t n, int NR, double* dst) {
  for (std::int64_t m = 0; m < n; ++m)
    dst[m * NR] = u[m];
}

}  // namespace varnholt::current

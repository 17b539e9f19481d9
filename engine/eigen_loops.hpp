// The inner loops of the symmetric eigendecomposition (symmetric_eigen.cpp), one path per
// instruction set: each runs the same operations for every element of a column or row block,
// independent of the others, so the compiler's vectors across them give the bits of the plain
// loop on every path. Raw pointers and no library template, so that nothing compiled with a
// set's flags can stand in for a routine of another path.
#pragma once

#include <cstdint>

#include "kernel_common/isa_paths.hpp"

namespace varnholt {
struct CallContext;
}  // namespace varnholt

namespace varnholt::engine {

// Rotations of the columns (i, i+1) of Q for i = hi down to lo, cs holding (c, s) of each in that
// order: Q(:, i+1) = s Q(:, i) + c Q(:, i+1), Q(:, i) = c Q(:, i) - s Q(:, i+1).
struct RotationSweep {
  std::int64_t hi, lo;
  const double* cs;
};

struct EigenLoops {
  // For i < len: col[i] = col[i] - (v[i] * wj + w[i] * vj) where `reflect`, then
  // p[i] = p[i] + col[i] * uj where `accumulate` (a column of one Householder pass).
  void (*reflect_column)(double* col, const double* v, const double* w, double vj, double wj,
                         double* p, double uj, std::int64_t len, bool reflect, bool accumulate);
  // For j < len: col[j] = col[j] - s[j] * gv for j >= 1 where `reflect`, then
  // next[j] = next[j] + col[j] * ui where `accumulate` (a column of Q' as it is formed).
  void (*q_column)(double* col, const double* s, double gv, double* next, double ui,
                   std::int64_t len, bool reflect, bool accumulate);
  // The sweeps in order on rows [0, rows) of Q [n, n] (Q pointing at the block's first row),
  // the carried column held in registers from one rotation to the next.
  void (*rotate_rows)(const RotationSweep* sweeps, std::int64_t count, std::int64_t n, double* Q,
                      std::int64_t rows);
};

// Rows of Q a block of rotate_rows runs through every sweep at once.
constexpr std::int64_t kRotationRows = 32;

// <set>_eigen_loops(), each from eigen_loops_isa.cpp compiled for that set.
VARNHOLT_DECLARE_PATHS(EigenLoops, eigen_loops)

// The loops of the set the call's context resolved (symmetric_eigen.cpp, compiled without a
// set's flags).
const EigenLoops& eigen_loops(const CallContext& context);

}  // namespace varnholt::engine

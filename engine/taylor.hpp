// varnholt_taylor's computation: the order-k Taylor polynomial of every row and slot of D at
// every column of H, planned (every check, the extents of Y) before it runs into Y.
#pragma once

#include <cstdint>

#include "engine/derivative_arrays.hpp"
#include "varnholt/answers.hpp"

namespace varnholt::engine {

struct TaylorPlan {
  DerivativeArrays d;
  const double* H = nullptr;  // [N5, P]
  std::int64_t P = 0;
  const double* value = nullptr;  // f0, or null
  bool value_per_slot = false;    // f0 [N4, slots]; else [N4, 1]
  CallContext context;  // the set and threads that run, the interrupt poll
  std::int64_t dims[3] = {};  // of Y: N4, slots, P
  std::int64_t count = 0;     // elements of Y
};

// Checks the call, and that Y and the workspace fit in memory; throws Error
// (varnholt:taylor:...) and allocates nothing.
TaylorPlan plan_taylor(const ArrayView* D, int count, const ArrayView& H,
                       const TaylorOptions& options, Notation n = Notation::octave);

// Y(r, p) = f0(r) + sum over the sorted tuples s of every order, in order of rank within each
// order and the orders ascending, of c_s * m_s(p), summed from zero in that order: c_s =
// S_j[r, s] / alpha_s! (S_j the symmetric part of Dj, alpha_s! the index factorials, so that
// the multiplicity over j! is folded in), m_s(p) the monomial of H(:, p), formed once per point
// as (((h_i1 * h_i2) * h_i3) * ...) * h_ij. Every point's sums run in this order, however the
// points are shared among threads.
void run_taylor(const TaylorPlan& plan, double* Y);

}  // namespace varnholt::engine

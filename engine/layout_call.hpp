// The calls of varnholt_pack, varnholt_unpack and varnholt_tuples, shared by every host: their
// checks (after the arguments are read against engine/call_description.hpp) and the extents of
// the output. A packed array and its full form keep the leading extents R... of the input.
#pragma once

#include <cstdint>

#include "engine/call_description.hpp"
#include "varnholt/max_order.hpp"

namespace varnholt::engine {

// Extents of an array [R..., X] before its index extents X: at most this many, so that a packed
// array and its full form both have at most nine.
constexpr int kMostLeadingExtents = 5;

struct LayoutPlan {
  std::int64_t rows = 0;  // the product of the leading extents
  std::int64_t n = 0;     // N5
  int ndims = 0;          // of the output
  std::int64_t dims[kMostLeadingExtents + kMaxOrder] = {};
  __int128 count = 0;     // elements of the output
};

// P = varnholt_pack(A, j): A [R..., N5, ..., N5] (j trailing extents) or [R, N5^j]; with
// check_symmetry, A must be symmetric in its trailing indices.
bool plan_pack(const ArrayView& A, int j, bool check_symmetry, Notation notation, LayoutPlan& p,
               CallError& err);

// A = varnholt_unpack(P, N5, j): P [R..., C(N5+j-1, j)].
bool plan_unpack(const ArrayView& P, std::int64_t n, int j, LayoutPlan& p, CallError& err);

// T = varnholt_tuples(N5, j): [C(N5+j-1, j), j].
bool plan_tuples(std::int64_t n, int j, LayoutPlan& p, CallError& err);

}  // namespace varnholt::engine

/*
 * Works out the output extents and element count for packing, unpacking and listing sorted index
 * tuples, before an output exists. The three planners are independent: each resets the plan,
 * refuses a bad shape or size through err, and fills the plan as it goes. A refusal can therefore
 * leave the plan partly filled, so use it only after a true result.
 */
#include "engine/layout_call.hpp"

#include <algorithm>
#include <cmath>

#include "engine/array_extents.hpp"
#include "engine/symmetry_check.hpp"
#include "varnholt/propagate.hpp"

namespace varnholt::engine {

namespace {

// Extents as Octave sees the array: at least two.
int extents_of(const ArrayView& a, std::int64_t* dims) {
  // dims needs room for max(ndims, 2) values, so callers bound ndims first.
  const int d = std::max(a.ndims, 2);
  for (int i = 0; i < d; ++i)
    dims[i] = extent(a, i);
  return d;
}

// The whole j-th root of columns, or -1.
std::int64_t whole_root(std::int64_t columns, int j) {
  const auto root = static_cast<std::int64_t>(std::llround(std::pow(double(columns), 1.0 / j)));
  // The floating-point root is only a guess, so its neighbours are tried in exact integer
  // arithmetic. For 125 columns and j = 3 the guess 5 tries 4, 5 and 6, and 5 matches; 10 columns
  // with j = 2 try 2, 3 and 4 and give -1.
  for (std::int64_t r = std::max<std::int64_t>(root - 1, 0); r <= root + 1; ++r) {
    std::int64_t p = 1;
    bool beyond = false;
    for (int i = 0; i < j; ++i)
      beyond = beyond || __builtin_mul_overflow(p, r, &p);
    if (!beyond && p == columns) return r;
  }
  return -1;
}

}  // namespace

bool plan_pack(const ArrayView& A, int j, bool check_symmetry, Notation notation, LayoutPlan& p,
               CallError& err) {
  p = LayoutPlan{};
  std::int64_t dims[32];
  if (A.ndims > 30) return refuse_in(err, "layout", "shape", "A has too many extents: %d.", A.ndims);
  const int nd = extents_of(A, dims);
  int lead_dims = nd - j;
  std::int64_t n = -1;
  // Two extents with j >= 2 can only be the flattened form, since the separate form needs j + 1
  // extents.
  if (nd == 2 && j >= 2) {
    lead_dims = 1;
    n = whole_root(dims[1], j);
  } else if (lead_dims >= 1) {
    // Any unequal trailing extent marks the shape as bad; n = 0 is still accepted.
    n = dims[nd - 1];
    for (int i = 0; i < j; ++i)
      if (dims[nd - 1 - i] != n) n = -1;
  }
  const bool python = notation == Notation::python;
  if (n < 0)
    return refuse_in(err, "layout", "shape",
                  "A must be %sR, N5^%d%s or %sR, N5, ..., N5%s with %d trailing N5.",
                  python ? "(" : "[", j, python ? ")" : "]", python ? "(" : "[",
                  python ? ")" : "]", j);
  // Checked before p.dims is written, which has room for only kMostLeadingExtents leading entries.
  if (lead_dims > kMostLeadingExtents)
    return refuse_in(err, "layout", "shape",
                  "A may have at most %d extents before its %d trailing N5; it has %d.",
                  kMostLeadingExtents, j, lead_dims);
  p.rows = 1;
  for (int i = 0; i < lead_dims; ++i) {
    p.rows *= dims[i];
    p.dims[i] = dims[i];
  }
  p.n = n;
  p.dims[lead_dims] = sorted_tuple_count(n, j);
  p.ndims = lead_dims + 1;
  p.count = __int128{p.rows} * p.dims[lead_dims];
  return !check_symmetry || check_symmetric("layout", "A", A, p.rows, n, j, notation, err);
}

bool plan_unpack(const ArrayView& P, std::int64_t n, int j, LayoutPlan& p, CallError& err) {
  p = LayoutPlan{};
  std::int64_t dims[32];
  if (P.ndims > kMostLeadingExtents + 1)
    return refuse_in(err, "layout", "shape", "P may have at most %d extents; it has %d.",
                  kMostLeadingExtents + 1, P.ndims);
  const int nd = extents_of(P, dims);
  const std::int64_t columns = sorted_tuple_count(n, j);
  if (dims[nd - 1] != columns)
    return refuse_in(err, "layout", "shape",
                  "The last extent of P must be C(N5+%d-1, %d) = %lld; it is %lld.", j, j,
                  static_cast<long long>(columns), static_cast<long long>(dims[nd - 1]));
  p.rows = 1;
  const int lead_dims = nd - 1;
  for (int i = 0; i < lead_dims; ++i) {
    p.rows *= dims[i];
    p.dims[i] = dims[i];
  }
  // 128 bits let the product pass the 64-bit range and still be compared below. With n = 3 and j =
  // 2, 6 packed columns become 9.
  __int128 total = p.rows;
  for (int i = 0; i < j; ++i) {
    p.dims[lead_dims + i] = n;
    total *= n;
  }
  p.n = n;
  p.ndims = lead_dims + j;
  p.count = total;
  if (total * 8 > __int128{INT64_MAX})
    return refuse_in(err, "layout", "outOfMemory", "The full array does not fit in memory.");
  return true;
}

bool plan_tuples(std::int64_t n, int j, LayoutPlan& p, CallError& err) {
  p = LayoutPlan{};
  const std::int64_t count = sorted_tuple_count(n, j);
  // Dividing the limit keeps the test itself from overflowing; j must be at least 1.
  if (count > (INT64_MAX / 8) / j)
    return refuse_in(err, "layout", "outOfMemory", "Too many tuples.");
  p.n = n;
  p.rows = count;
  p.ndims = 2;
  p.dims[0] = count;
  p.dims[1] = j;
  p.count = __int128{count} * j;
  return true;
}

}  // namespace varnholt::engine

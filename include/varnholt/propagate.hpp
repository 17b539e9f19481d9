// Propagation by name: the derivative arrays of the rows and of the map as given, sizes read from
// their extents, the steps to keep, the storage layout and the method chosen by option.
//
//   F = {F1, ..., Fk}: the rows' derivative arrays of orders 1..k, Fj [N4, ...];
//   G = {G1, ..., Gk}: the map's, G1 [N5, N5], Gj [N5, ...]; k <= kMaxOrder (max_order.hpp).
// N4 is the row count of F1, N5 that of G1. Every array of order j >= 2 is, by its extents,
//   full    [R, N5^j] or [R, N5, ..., N5] (j times): one column per ordered index tuple,
//           i1 + (i2-1)*N5 + ... one-based, i1 fastest;
//   packed  [R, C(N5+j-1, j)]: one column per sorted tuple i1 <= ... <= ij, in lexicographic
//           order with i1 slowest (the rows of sorted_tuples(N5, j)).
// Outputs: Dj [N4, numel(keep), N5, ..., N5] (full) or [N4, numel(keep), C(N5+j-1, j)] (packed),
// slot m holding the arrays after keep[m] steps (0: the given arrays, converted to the layout).
//
// Methods: fast (one-index contractions, threads; reads only the sorted arrangement of every
// input; its slots are bit-identical to Varnholt_fast_Mex's), current and legacy (the exact
// kernels of moment_kernel.hpp, run one step at a time: every slot is bit-identical to the
// matching slot of the thirteen-input call), all three of orders 1..kThirteenInputMaxOrder;
// series (truncated power series composed by Horner's rule, orders 1..kMaxOrder, threads; reads
// only the sorted arrangement); automatic: fast up to kThirteenInputMaxOrder, series above.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "varnholt/error.hpp"
#include "varnholt/max_order.hpp"
#include "varnholt/moment_kernel.hpp"

namespace varnholt {

enum class Layout { full, packed };
enum class Method { fast, current, legacy, series, automatic };

// A column-major double array held by the caller: its data and its extents.
struct ArrayView {
  const double* data = nullptr;
  const std::int64_t* dims = nullptr;
  int ndims = 0;
};

// Progress report, on the calling thread, at coarse points: steps done (fractional) of total.
using ProgressFn = void(void* context, double done, double total);

struct PropagateOptions {
  int order = 0;                   // highest order computed; 0: as many as F holds
  std::vector<std::int64_t> keep;  // step counts to return; empty: {steps}
  bool keep_given = false;         // true: keep as given, even empty
  Layout layout = Layout::full;    // of the outputs; inputs are read in the layout of their shape
  Method method = Method::automatic;
  int threads = 0;  // fast and series; below 1: the method's count for the call; at most 256 run
  bool check_symmetry = true;  // refuse full inputs of order 2 and up that are not symmetric in
                               // their trailing indices (varnholt:propagate:notSymmetric)
  ProgressFn* progress = nullptr;
  void* progress_context = nullptr;
};

struct PropagateResult {
  std::vector<double> D[kMaxOrder];           // D[j-1]: Dj, column-major
  std::vector<std::int64_t> dims[kMaxOrder];  // extents of Dj
};

// Computes D1..D_outputs (outputs from 1 to the order; 0: every order). Throws Error for a
// call that does not fit together (before anything is allocated), std::bad_alloc when memory runs
// out, and whatever an installed interrupt poll throws.
VARNHOLT_API PropagateResult propagate(const std::vector<ArrayView>& F,
                                       const std::vector<ArrayView>& G, std::int64_t steps,
                                       const PropagateOptions& options = {}, int outputs = 0);

// C(n+k-1, k), the sorted tuples of order k over n variables (saturates at INT64_MAX).
// The three conversions below take k from 1 to kMaxOrder and rows, n from 0 on, and need their
// pointers only when there are elements; anything else throws Error
// (varnholt:layout:order, :size, :inputType) before an element is touched. Each polls an
// installed interrupt routine now and then, which may throw.
VARNHOLT_API std::int64_t sorted_tuple_count(std::int64_t n, int k);
// The sorted tuples, one-based, one per row: T [count, k] column-major, T(r, m) = index m of
// tuple r.
VARNHOLT_API void sorted_tuples(std::int64_t n, int k, double* T);
// P [rows, C(n+k-1, k)] from A [rows, n^k]: column r of P is the column of A at the sorted
// arrangement of tuple r. Exact copies. With check_symmetry, an A that is not symmetric in its
// trailing indices is refused (varnholt:layout:notSymmetric) before P is written.
VARNHOLT_API void pack_symmetric(const double* A, std::int64_t rows, std::int64_t n, int k,
                                 double* P, bool check_symmetry = true);
// A [rows, n^k] from P: every arrangement of tuple r receives column r. Exact copies.
VARNHOLT_API void unpack_symmetric(const double* P, std::int64_t rows, std::int64_t n, int k,
                                   double* A);

}  // namespace varnholt

// The derivative arrays D = {D1, ..., Dk} of varnholt_taylor and varnholt_moments read back: their
// extents checked against each other, the layout of each order, and the symmetric part of each in
// packed form. Also the checks of a view and the errors of these functions.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/array_extents.hpp"
#include "engine/call_description.hpp"
#include "kernel_common/call_context.hpp"
#include "kernel_common/sorted_tuples.hpp"
#include "varnholt/propagate.hpp"

namespace varnholt::engine {

// Throws Error with identifier varnholt:FUNCTION:NAME and the formatted text.
[[noreturn]] __attribute__((format(printf, 3, 4))) void fail(const char* function,
                                                             const char* name,
                                                             const char* format, ...);

// Throws unless the view has extents that are not negative, fewer elements than an address range
// holds, and data for every element. Returns the element count.
std::int64_t check_view(const char* function, const char* role, const ArrayView& a);

// "[2, 3, 4]" or "(2, 3, 4)".
inline ShapeText shape_of(const ArrayView& a, Notation n) {
  return shape_text(n, a);
}

struct DerivativeArrays {
  const ArrayView* D = nullptr;
  int order = 0;  // orders read: 1..order
  std::int64_t N4 = 0, slots = 0, N5 = 0;
  std::int64_t rows = 0;  // N4 * slots; row r = t + N4*v, the order of the arrays' leading extents
  bool packed[kMaxOrder + 1] = {};
  Notation notation = Notation::octave;  // of the messages
};

// Reads D[0..count-1] up to `order` (0: count); throws for a wrong count, order or shape.
DerivativeArrays read_derivative_arrays(const char* function, const ArrayView* D, int count,
                                        int order, Notation n);

// Throws unless every full Dj (j >= 2) read is symmetric in its trailing indices
// (symmetry_check.hpp).
void check_symmetric_arrays(const char* function, const DerivativeArrays& d);

// The symmetric part of Dj, [rows, C(N5+j-1, j)] packed: for a packed array the array itself;
// for a full one column s is d0 + (sum of (d - d0) over the other arrangements, in lexicographic
// order) / arrangements, d0 the sorted arrangement's value, so that an array symmetric to the
// bit gives its own values exactly. Fills `storage` when it must copy.
const double* symmetric_part(const DerivativeArrays& d, int j, const common::SortedTuples& t,
                             std::vector<double>& storage);

// Throws varnholt:FUNCTION:outOfMemory unless results of `bytes` in all fit the memory and swap
// available (the bound every entry checks before it creates its outputs).
void check_results_fit(const char* function, __int128 bytes);

// The context of an answer's call of `work` multiply-adds cut into `items` (each phase runs at
// most one member per item) on `named` threads (below 1: none): the fastest instruction set, and
// the threads by the one rule (compute/thread_count.hpp), the answers' own choice one per few
// milliseconds of work, one per item at most.
CallContext answer_context(double work, std::int64_t items, int named);

// Bytes of the sorted tuples of orders 1..order over n variables as make_sorted_tuples lists
// them (digits, flat indices, rank weights).
double sorted_tuple_bytes(std::int64_t n, int order);

// Throws varnholt:FUNCTION:outOfMemory unless the results and the workspace of a call, in
// bytes, fit the memory and swap available together: checked before either is allocated, as a
// workspace that only runs out when its pages are first written would end the process.
void check_workspace_fits(const char* function, double result_bytes, double workspace_bytes);

}  // namespace varnholt::engine

/*
 * Reads the derivative arrays D1 to Dk of a call, settles how each one is stored, and refuses
 * shapes, asymmetric data or memory needs that do not fit. read_derivative_arrays comes first: it
 * takes N4, slots and N5 from D1 and judges each higher order against them. check_symmetric_arrays
 * and symmetric_part then work from the DerivativeArrays it returns. The remaining functions
 * estimate memory and choose a thread count for the computation. Refusals leave as a thrown Error,
 * including those that a shared check first reports in a CallError.
 */
#include "engine/derivative_arrays.hpp"

#include "compute/thread_count.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "system/available_memory.hpp"
#include "engine/call_checks.hpp"
#include "engine/symmetry_check.hpp"
#include "kernel_common/threads.hpp"

namespace varnholt::engine {

namespace {

using Wide = __int128;

// n^j and C(n+j-1, j), saturating far above any extent an array can have.
constexpr Wide kBeyond = Wide{1} << 100;
// Comparing before multiplying keeps the product within 128 bits, and dividing by n + 1 rather
// than n allows n = 0. Three variables at order 2 give 9 columns.
Wide full_columns(std::int64_t n, int j) {
  Wide p = 1;
  for (int i = 0; i < j; ++i)
    p = p > kBeyond / (n + 1) ? kBeyond : p * n;
  return p;
}
// Each step turns C(n+i-2, i-1) into C(n+i-1, i), so the division by i leaves no remainder: for n
// = 3 the count goes 1, 3, 6.
Wide packed_columns(std::int64_t n, int j) {
  Wide c = 1;
  for (int i = 1; i <= j; ++i)
    c = c > kBeyond / (n + i) ? kBeyond : c * (n + i - 1) / i;
  return c;
}

long long ll(Wide x) { return static_cast<long long>(std::min(x, Wide{INT64_MAX})); }

// full covers both the flat form with n^j columns and the form with one dimension per variable
// index.
enum class Fit { none, full, packed };

// Dj [N4, slots, ...] of order j >= 2 over n variables, judged by its extents.
Fit fit_of(const ArrayView& a, const DerivativeArrays& d, int j) {
  const int nd = effective_ndims(a);
  if (extent(a, 0) != d.N4 || extent(a, 1) != d.slots) return Fit::none;
  // Full is tested before packed, so where the two counts agree, as with one variable (1 and 1),
  // the array is taken as full.
  if (nd <= 3 && extent(a, 2) == full_columns(d.N5, j)) return Fit::full;
  if (nd <= 3 && extent(a, 2) == packed_columns(d.N5, j)) return Fit::packed;
  if (nd != j + 2) return Fit::none;
  for (int i = 2; i < j + 2; ++i)
    if (extent(a, i) != d.N5) return Fit::none;
  return Fit::full;
}

[[noreturn]] void shape_error(const char* function, int j, const ArrayView& a,
                              const DerivativeArrays& d) {
  const Notation no = d.notation;
  std::int64_t full[3] = {d.N4, d.slots, static_cast<std::int64_t>(ll(full_columns(d.N5, j)))};
  // Room for the two leading extents and one N5 for each index of the highest order; j must not
  // exceed kMaxOrder.
  std::int64_t spread[kMaxOrder + 2] = {d.N4, d.slots};
  for (int i = 0; i < j; ++i)
    spread[2 + i] = d.N5;
  std::int64_t packed[3] = {d.N4, d.slots, static_cast<std::int64_t>(ll(packed_columns(d.N5, j)))};
  const std::int64_t first[3] = {d.N4, d.slots, d.N5};
  fail(function, "shape",
       "%s (the order-%d derivatives) must be %s or %s (full) or %s (packed), with %s = %s from "
       "%s; it is %s.",
       cell_ref(no, "D", j).text, j, shape_of_extents(no, full, 3).text,
       shape_of_extents(no, spread, j + 2).text, shape_of_extents(no, packed, 3).text,
       no == Notation::python ? "(N4, slots, N5)" : "[N4, slots, N5]",
       shape_of_extents(no, first, 3).text, cell_ref(no, "D", 1).text, shape_of(a, no).text);
}

}  // namespace

void fail(const char* function, const char* name, const char* format, ...) {
  char id[64], text[400];
  std::snprintf(id, sizeof id, "varnholt:%s:%s", function, name);
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  throw Error(id, text);
}

std::int64_t check_view(const char* function, const char* role, const ArrayView& a) {
  if (a.ndims < 0 || (a.ndims > 0 && a.dims == nullptr))
    fail(function, "inputType", "%s has no extents: ndims %d, dims %s.", role, a.ndims,
         a.dims == nullptr ? "null" : "given");
  std::int64_t count = 1;
  bool beyond = false;
  for (int i = 0; i < a.ndims; ++i) {
    if (a.dims[i] < 0)
      fail(function, "shape", "%s has a negative extent: %lld in dimension %d.", role,
           static_cast<long long>(a.dims[i]), i + 1);
    // The division by 8 keeps the size in bytes of that many doubles within 64 bits. Once beyond
    // is set, the product is no longer computed.
    beyond = beyond || __builtin_mul_overflow(count, a.dims[i], &count) || count > INT64_MAX / 8;
  }
  // A zero extent makes the array empty even if the other extents overflow together, so this comes
  // before the size error, and an empty array may have a null data pointer.
  for (int i = 0; i < a.ndims; ++i)
    if (a.dims[i] == 0) return 0;
  if (beyond) fail(function, "shape", "%s has more elements than an address range holds.", role);
  if (a.data == nullptr)
    fail(function, "inputType", "%s has no data: a null pointer for %lld elements.", role,
         static_cast<long long>(count));
  return count;
}

DerivativeArrays read_derivative_arrays(const char* function, const ArrayView* D, int count,
                                        int order, Notation n) {
  const bool python = n == Notation::python;
  if (count < 1 || count > kMaxOrder)
    fail(function, "arrayCount", "D must hold 1 to %d arrays %s; it holds %d.", kMaxOrder,
         python ? "[D1, ..., Dk]" : "{D1, ..., Dk}", count);
  if (order < 0 || order > count)
    fail(function, "optionValue", "%s must be a whole number from 1 to %d (the arrays given); it is %d.",
         name_in(n, "Order").text, count, order);
  // The result refers to the caller's D instead of copying the elements, so the arrays must
  // outlive it. Order 0 means all the arrays given; those above the chosen order are not checked.
  DerivativeArrays d;
  d.D = D;
  d.notation = n;
  d.order = order == 0 ? count : order;
  for (int j = 1; j <= d.order; ++j)
    check_view(function, cell_ref(n, "D", j).text, D[j - 1]);
  const ArrayView& D1 = D[0];
  if (effective_ndims(D1) > 3)
    fail(function, "shape", "%s (the first derivatives) must be %s; it is %s.",
         cell_ref(n, "D", 1).text, python ? "(N4, slots, N5)" : "[N4, slots, N5]",
         shape_of(D1, n).text);
  d.N4 = extent(D1, 0);
  d.slots = extent(D1, 1);
  d.N5 = extent(D1, 2);
  // An empty D1 bounds no product of its extents: rows and slots of every result must fit.
  if (__builtin_mul_overflow(d.N4, d.slots, &d.rows) || d.rows > INT64_MAX / 8)
    fail(function, "outOfMemory", "Not enough memory for the results: %lld rows, %lld slots.",
         static_cast<long long>(d.N4), static_cast<long long>(d.slots));
  for (int j = 2; j <= d.order; ++j) {
    const Fit fit = fit_of(D[j - 1], d, j);
    if (fit == Fit::none) shape_error(function, j, D[j - 1], d);
    d.packed[j] = fit == Fit::packed;
  }
  return d;
}

// Packed arrays are skipped because they hold one column per sorted tuple, leaving nothing to
// compare.
void check_symmetric_arrays(const char* function, const DerivativeArrays& d) {
  for (int j = 2; j <= d.order; ++j) {
    CallError err;
    if (!d.packed[j] && !check_symmetric(function, cell_ref(d.notation, "D", j).text, d.D[j - 1],
                                         d.rows, d.N5, j, d.notation, err))
      throw Error(err.id, err.text);
  }
}

// Gives the columns of order j for the sorted tuples alone. The pointer leads either into the
// caller's array or into storage, so both must stay alive and unchanged while it is used.
const double* symmetric_part(const DerivativeArrays& d, int j, const common::SortedTuples& t,
                             std::vector<double>& storage) {
  const double* A = d.D[j - 1].data;
  if (j == 1 || d.packed[j]) return A;
  const std::int64_t rows = d.rows, n = d.N5;
  storage.assign(static_cast<std::size_t>(rows * t.count[j]), 0.0);
  for (std::int64_t r = 0; r < t.count[j]; ++r) {
    double* out = storage.data() + r * rows;
    const double* sorted = A + t.canon[j][r] * rows;
    for (std::int64_t i = 0; i < rows; ++i)
      out[i] = 0;
    // Starts at 1 for the sorted arrangement itself. Averaging differences from it gives back the
    // sorted value when finite entries agree; with 2 and 4 the sum is 2, and 2 + 2 / 2 gives 3.
    double arrangements = 1;
    common::for_each_other_arrangement(t.digits[j].data() + r * j, j, [&](const std::int32_t* idx) {
      const double* other = A + common::flat_index(idx, n, j) * rows;
      for (std::int64_t i = 0; i < rows; ++i)
        out[i] = out[i] + (other[i] - sorted[i]);
      arrangements += 1;
    });
    for (std::int64_t i = 0; i < rows; ++i)
      out[i] = sorted[i] + out[i] / arrangements;
  }
  return storage.data();
}

void check_results_fit(const char* function, __int128 bytes) {
  if (system::fits_in_memory(bytes)) return;
  fail(function, "outOfMemory",
       "Not enough memory for the results: they take %s bytes, more than the %s bytes of memory "
       "and swap available.",
       decimal(bytes).text, decimal(system::machine_memory_bytes()).text);
}

CallContext answer_context(double work, std::int64_t items, int named) {
  // About a millisecond of work per thread at the least, where starting one costs tens of
  // microseconds.
  constexpr double kWorkPerThread = 4e6;
  const int threads = compute::call_threads(named_threads(named), [&](int most) {
    // The minimum is taken in double, before the cast, so a huge work estimate cannot overflow an
    // int. Work of 2e7 asks for 5 threads, but 3 items bring that down to 3; work below 4e6 gets
    // one.
    const double by_work = std::max(1.0, work / kWorkPerThread);
    const std::int64_t limit = std::min<std::int64_t>(std::max<std::int64_t>(items, 1), most);
    return static_cast<int>(std::min(by_work, static_cast<double>(limit)));
  });
  return call_context(kWidestFirst[0], threads);
}

// The running count is C(n+j-1, j), held in double so that large n does not overflow. For n = 3
// and order 2: 3 * 12 + 24 = 60, then 6 * 16 + 24 = 120, together 180 bytes.
double sorted_tuple_bytes(std::int64_t n, int order) {
  double bytes = 0, count = 1;
  for (int j = 1; j <= order; ++j) {
    count = count * static_cast<double>(n + j - 1) / j;
    bytes += count * (4.0 * j + 8) + 8.0 * static_cast<double>(n);
  }
  return bytes;
}

void check_workspace_fits(const char* function, double result_bytes, double workspace_bytes) {
  const double total = result_bytes + workspace_bytes;
  // Beyond 2^100 bytes no machine has the memory; below, the sum is held exactly enough.
  const __int128 bytes = total >= 0x1p100 ? __int128{1} << 100 : static_cast<__int128>(total);
  if (system::fits_in_memory(bytes)) return;
  // Each part is capped by itself as well, since converting a double too large for 128 bits is
  // undefined.
  fail(function, "outOfMemory",
       "Not enough memory for the results and the workspace: they take %s and %s bytes, more "
       "than the %s bytes of memory and swap available.",
       decimal(static_cast<__int128>(std::min(result_bytes, 0x1p100))).text,
       decimal(static_cast<__int128>(std::min(workspace_bytes, 0x1p100))).text,
       decimal(system::machine_memory_bytes()).text);
}

}  // namespace varnholt::engine

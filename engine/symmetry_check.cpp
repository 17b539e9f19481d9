#include "engine/symmetry_check.hpp"

#include <algorithm>
#include <cmath>

#include "engine/array_extents.hpp"
#include "varnholt/interrupt.hpp"
#include "varnholt/max_order.hpp"

namespace varnholt::engine {

namespace {

// Rows per block: their largest magnitudes are kept on the stack while the columns are walked.
constexpr std::int64_t kBlockRows = 256;
// Columns of a block between polls of the host (a large array takes seconds).
constexpr std::int64_t kColumnsPerPoll = 1 << 14;

// The flat column of the sorted arrangement of column p's trailing indices (i1 fastest).
std::int64_t sorted_column(std::int64_t p, std::int64_t n, int j) {
  std::int64_t digit[kMaxOrder];
  for (int i = 0; i < j; ++i) {
    digit[i] = p % n;
    p /= n;
  }
  for (int i = 1; i < j; ++i)  // j <= kMaxOrder: insertion
    for (int k = i; k > 0 && digit[k - 1] > digit[k]; --k)
      std::swap(digit[k - 1], digit[k]);
  std::int64_t q = 0;
  for (int i = j - 1; i >= 0; --i)
    q = q * n + digit[i];
  return q;
}

// The one-based subscript of element `flat` of the view, in its own extents (trailing
// singletons beyond the second left off, as Octave shows them).
int subscript_of(const ArrayView& a, std::int64_t flat, std::int64_t* out) {
  const int d = effective_ndims(a);
  for (int i = 0; i < d; ++i) {
    const std::int64_t e = extent(a, i);
    out[i] = i == d - 1 ? flat + 1 : flat % e + 1;
    flat /= e;
  }
  return d;
}

}  // namespace

bool check_symmetric(const char* function, const char* who, const ArrayView& a,
                     std::int64_t rows, std::int64_t n, int j, Notation notation,
                     CallError& err) {
  if (j < 2 || rows == 0 || n < 2) return true;
  std::int64_t columns = 1;
  for (int i = 0; i < j; ++i)
    columns *= n;
  const double* A = a.data;
  std::int64_t found_row = -1, found_column = columns;
  double largest[kBlockRows], worst[kBlockRows];
  for (std::int64_t r0 = 0; r0 < rows; r0 += kBlockRows) {
    const std::int64_t block = std::min(kBlockRows, rows - r0);
    // One pass: each row's largest magnitude and its largest difference from a sorted
    // arrangement; only a block that fails is walked again, to find its first such entry.
    std::fill(largest, largest + block, 0.0);
    std::fill(worst, worst + block, 0.0);
    for (std::int64_t p = 0; p < columns; ++p) {
      if (p % kColumnsPerPoll == 0) poll_interrupt();
      const double* x = A + r0 + p * rows;
      const double* y = A + r0 + sorted_column(p, n, j) * rows;
      for (std::int64_t i = 0; i < block; ++i) {
        largest[i] = std::max(largest[i], std::fabs(x[i]));
        worst[i] = std::max(worst[i], std::fabs(x[i] - y[i]));
      }
    }
    bool fails = false;
    for (std::int64_t i = 0; i < block; ++i)
      fails = fails || worst[i] > kSymmetryTolerance * largest[i];
    if (!fails) continue;
    // Only columns before the first offending one found so far can hold an earlier entry.
    for (std::int64_t p = 0; p < found_column; ++p) {
      const std::int64_t q = sorted_column(p, n, j);
      if (q == p) continue;
      for (std::int64_t i = 0; i < block; ++i)
        if (std::fabs(A[r0 + i + p * rows] - A[r0 + i + q * rows]) >
            kSymmetryTolerance * largest[i]) {
          found_column = p;
          found_row = r0 + i;
          break;
        }
    }
  }
  if (found_row < 0) return true;
  const std::int64_t p = found_column, q = sorted_column(p, n, j), r = found_row;
  std::int64_t at[24], sorted_at[24];
  const int d = subscript_of(a, r + p * rows, at);
  subscript_of(a, r + q * rows, sorted_at);
  const bool python = notation == Notation::python;
  return refuse_in(err, function, "notSymmetric",
                "%s must be symmetric in its trailing indices: %s%s = %.17g differs from "
                "%s%s = %.17g by more than %g times the largest magnitude of its row (%.17g). "
                "%s turns this check off.",
                who, who, subscript_text(notation, at, d).text, A[r + p * rows], who,
                subscript_text(notation, sorted_at, d).text, A[r + q * rows], kSymmetryTolerance,
                [&] {
                  double m = 0;
                  for (std::int64_t c = 0; c < columns; ++c)
                    m = std::max(m, std::fabs(A[r + c * rows]));
                  return m;
                }(),
                python ? "check_symmetry=False" : "'CheckSymmetry', false");
}

}  // namespace varnholt::engine

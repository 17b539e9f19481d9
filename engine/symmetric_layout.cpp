#include "engine/symmetric_layout.hpp"

#include <algorithm>
#include <string>

#include "engine/symmetry_check.hpp"
#include "kernel_common/copy_doubles.hpp"
#include "kernel_common/sorted_tuples.hpp"
#include "varnholt/interrupt.hpp"
#include "varnholt/propagate.hpp"

namespace varnholt::engine {

namespace {

// Tuples between two polls of the host: a few milliseconds of copies at most.
constexpr std::int64_t kTuplesPerPoll = 1024;

// Calls visit(r, d) for every sorted tuple in rank order (kernel_common/sorted_tuples.hpp),
// polling the host for an interrupt now and then: a conversion of a large array lasts seconds.
template <class Visit>
void for_each_sorted_tuple(std::int64_t n, int k, Visit visit) {
  common::for_each_sorted_tuple(n, k, [&](std::int64_t r, const std::int64_t* d) {
    if (r % kTuplesPerPoll == 0) poll_interrupt();
    visit(r, d);
  });
}

// Doubles copied between two polls of the host: 32 MB, a few milliseconds of copying.
constexpr std::int64_t kDoublesPerPoll = std::int64_t{1} << 22;

// The copies of one conversion: polls the host before the first and after every
// kDoublesPerPoll doubles, however they are split among the columns.
class PolledCopy {
 public:
  void operator()(double* dst, const double* src, std::int64_t count) {
    while (count > 0) {
      if (since_poll_ >= kDoublesPerPoll) {
        poll_interrupt();
        since_poll_ = 0;
      }
      const std::int64_t part = std::min(count, kDoublesPerPoll - since_poll_);
      copy_doubles(dst, src, part);
      dst += part;
      src += part;
      count -= part;
      since_poll_ += part;
    }
  }

 private:
  std::int64_t since_poll_ = kDoublesPerPoll;
};

}  // namespace

// With no rows there is nothing to copy: the tuples of a huge n are not even counted through.
void pack_columns(const double* A, std::int64_t from, std::int64_t rows, std::int64_t n, int k,
                  double* P, std::int64_t to) {
  if (rows <= 0) return;
  PolledCopy copy;
  for_each_sorted_tuple(n, k, [&](std::int64_t r, const std::int64_t* d) {
    copy(P + r * to, A + common::flat_index(d, n, k) * from, rows);
  });
}

// The full columns in storage order (first index fastest), each from the packed column of its
// sorted tuple: the writes run through A in order, so its fresh pages are touched one after the
// other between two polls rather than all at once (a large output's huge pages cost seconds).
void unpack_columns(const double* P, std::int64_t from, std::int64_t rows, std::int64_t n, int k,
                    double* A, std::int64_t to) {
  if (rows <= 0 || n <= 0 || k < 1 || k > kMaxOrder) return;
  const common::SortedRanks rank(n, k);
  PolledCopy copy;
  std::int64_t d[kMaxOrder] = {};
  for (std::int64_t column = 0;; ++column) {
    if (column % kTuplesPerPoll == 0) poll_interrupt();
    copy(A + column * to, P + rank.of(d, k) * from, rows);
    int m = 0;
    while (m < k && d[m] == n - 1)
      d[m++] = 0;
    if (m == k) return;
    ++d[m];
  }
}

void copy_columns(const double* A, std::int64_t from, std::int64_t rows, std::int64_t columns,
                  double* out, std::int64_t to) {
  PolledCopy copy;
  for (std::int64_t c = 0; c < columns; ++c)
    copy(out + c * to, A + c * from, rows);
}

}  // namespace varnholt::engine

namespace varnholt {

using engine::pack_columns;
using engine::unpack_columns;

std::int64_t sorted_tuple_count(std::int64_t n, int k) {
  return common::sorted_tuple_count(n, k);
}

namespace {

// The arguments of the public conversions: an order the layouts have, sizes not negative, and
// memory wherever an element is read or written.
void check_layout_call(std::int64_t rows, std::int64_t n, int k, const void* from, const void* to) {
  if (k < 1 || k > kMaxOrder)
    throw Error("varnholt:layout:order", "The order k must be from 1 to " +
                                                      std::to_string(kMaxOrder) + "; it is " +
                                                      std::to_string(k) + ".");
  if (rows < 0 || n < 0)
    throw Error("varnholt:layout:size", "rows and n must not be negative; they are " +
                                                     std::to_string(rows) + " and " +
                                                     std::to_string(n) + ".");
  if (rows > 0 && n > 0 && (from == nullptr || to == nullptr))
    throw Error("varnholt:layout:inputType", "A null pointer for an array of " +
                                                          std::to_string(rows) + " rows over " +
                                                          std::to_string(n) + " variables.");
}

// The full array of a conversion, rows * n^k doubles, must have a byte count a 64-bit size
// holds (the packed one is smaller).
void check_full_size(std::int64_t rows, std::int64_t n, int k) {
  __int128 full = rows;
  for (int i = 0; i < k && full <= INT64_MAX; ++i)
    full *= n;
  if (full > INT64_MAX / 8)
    throw Error("varnholt:layout:size",
                         "rows * n^k doubles do not fit a 64-bit size; rows and n are " +
                             std::to_string(rows) + " and " + std::to_string(n) + ".");
}

}  // namespace

void sorted_tuples(std::int64_t n, int k, double* T) {
  check_layout_call(1, n, k, T, T);
  const std::int64_t count = sorted_tuple_count(n, k);
  engine::for_each_sorted_tuple(n, k, [&](std::int64_t r, const std::int64_t* d) {
    for (int m = 0; m < k; ++m)
      T[r + m * count] = static_cast<double>(d[m] + 1);
  });
}

void pack_symmetric(const double* A, std::int64_t rows, std::int64_t n, int k, double* P,
                    bool check_symmetry) {
  check_layout_call(rows, n, k, A, P);
  check_full_size(rows, n, k);
  engine::CallError err;
  std::int64_t dims[2] = {rows, 1};
  for (int i = 0; i < k; ++i)
    dims[1] *= n;
  const ArrayView a{A, dims, 2};
  if (check_symmetry &&
      !engine::check_symmetric("layout", "A", a, rows, n, k, engine::Notation::octave, err))
    throw Error(err.id, err.text);
  pack_columns(A, rows, rows, n, k, P, rows);
}

void unpack_symmetric(const double* P, std::int64_t rows, std::int64_t n, int k, double* A) {
  check_layout_call(rows, n, k, P, A);
  check_full_size(rows, n, k);
  unpack_columns(P, rows, rows, n, k, A, rows);
}

}  // namespace varnholt

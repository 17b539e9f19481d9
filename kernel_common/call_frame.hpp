// One call as every kernel and the entry layer read it: the extents with negative values counted
// as zero, the slots, the first computed step, the highest order, and the initial slot.
#pragma once

#include <cstdint>

#include "kernel_common/copy_doubles.hpp"
#include "varnholt/max_order.hpp"

namespace varnholt {

// Negative extents count as zero, as array creation counts them.
inline std::int64_t clamped_extent(std::int64_t x) {
  return x > 0 ? x : 0;
}

// The N1 + N2 slots, saturated: a direct caller may pass extreme values with nothing to write.
inline std::int64_t slot_count(std::int64_t N1, std::int64_t N2) {
  std::int64_t slots;
  if (__builtin_add_overflow(N1, N2, &slots)) slots = N1 > 0 ? INT64_MAX : 0;
  return clamped_extent(slots);
}

// N3 <= 1 computes order one only; four and above compute every order of the thirteen-input call.
inline int highest_order(std::int64_t N3) {
  return N3 <= 1 ? 1
                 : (N3 >= kThirteenInputMaxOrder ? kThirteenInputMaxOrder : static_cast<int>(N3));
}

struct CallFrame {
  std::int64_t N4 = 0;          // rows
  std::int64_t N5 = 0;          // variables
  std::int64_t slots = 0;       // N1 + N2, the second output dimension
  std::int64_t first_step = 0;  // zero-based slot of the first step: 1 when N2 == 1, else 0
  int order = 1;                // highest order computed, 1..kMaxOrder

  // Slot 1 holds IN1..IN4 (N2 == 1).
  bool has_initial_slot() const { return first_step == 1 && slots >= 1; }
  // At least one slot after the initial one, whatever the rows and variables.
  bool has_steps() const { return first_step < slots; }
  // A step with an element to compute: with no row or no variable every slot is empty.
  bool computes_a_step() const { return has_steps() && N4 > 0 && N5 > 0; }
};

inline CallFrame read_call(std::int64_t N1, std::int64_t N2, std::int64_t N3, std::int64_t N4,
                           std::int64_t N5) {
  return CallFrame{clamped_extent(N4), clamped_extent(N5), slot_count(N1, N2), N2 == 1 ? 1 : 0,
                   highest_order(N3)};
}

// OUTk(t, 0, p) = INk(t, p), k = 1..4, for every row t and flat index p, when the call has
// an initial slot. With one slot each copy is one contiguous run; otherwise column by column in
// plain loops (a library call per column costs more than the copy when rows are few).
inline void copy_initial_slot(const CallFrame& f, const double* const in[kThirteenInputMaxOrder],
                              double* const out[kThirteenInputMaxOrder]) {
  if (!f.has_initial_slot() || f.N4 == 0 || f.N5 == 0) return;
  std::int64_t columns = 1;
  for (int k = 1; k <= kThirteenInputMaxOrder; ++k) {
    columns *= f.N5;  // the outputs hold N4 * N5^k elements, so this does not overflow
    if (f.slots == 1) {
      copy_doubles(out[k - 1], in[k - 1], f.N4 * columns);
      continue;
    }
    for (std::int64_t p = 0; p < columns; ++p) {
      const double* src = in[k - 1] + p * f.N4;
      double* dst = out[k - 1] + p * f.N4 * f.slots;
      for (std::int64_t t = 0; t < f.N4; ++t)
        dst[t] = src[t];
    }
  }
}

}  // namespace varnholt

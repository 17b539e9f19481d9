// The last stage of a call in full layout: every computed slot of OUT2..OUT4 holds the sorted
// tuples only, and each other arrangement of a tuple receives a copy of its column, so every
// computed slot is exactly symmetric. The copy is cut into work items shared by the team.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kernel_fast/tuples.hpp"

namespace varnholt::fast {

// Once every step is done: copies slots [v0, v1) of every canonical column of order k of an
// output [rows, slots, n^k] to the columns f in [f0, f1) that are other arrangements of it. Each
// column of those slots is one contiguous run of rows*(v1 - v0) elements, so whole rows are
// copied at once.
void copy_arrangements(const Tuples& t, int k, double* out, std::int64_t rows, std::int64_t slots,
                       std::int64_t v0, std::int64_t v1, std::int64_t f0, std::int64_t f1);

// Maximal runs [m0, m1) of consecutive slots that a call writes (keep[m] > 0).
using SlotRuns = std::vector<std::pair<std::int64_t, std::int64_t>>;
SlotRuns computed_runs(const std::int64_t* keep, std::int64_t slots);

// The arrangements of the orders 2..order (order <= kMaxOrder) of output D (D[k] null: not stored)
// for the slot runs, as items of kCopyColumnsPerItem output columns.
class ArrangementCopy {
 public:
  ArrangementCopy(const Tuples& t, int order, double* const* D, std::int64_t rows,
                  std::int64_t slots, SlotRuns runs);
  std::int64_t items() const { return first_item_[kMaxOrder + 1]; }
  void run(std::int64_t item) const;

 private:
  const Tuples& t_;
  double* const* D_;
  std::int64_t rows_, slots_;
  SlotRuns runs_;
  std::int64_t first_item_[kMaxOrder + 2] = {};
};

}  // namespace varnholt::fast

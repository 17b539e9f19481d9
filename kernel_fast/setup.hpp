// The per-call setup of the fast kernel, shared among the members of a team before the first
// step: the rank tables of the sorted tuples and the transitions packed by sorted column.
#pragma once

#include <cstdint>

#include "kernel_fast/tuning.hpp"
#include "kernel_fast/tuples.hpp"
#include "kernel_fast/workspace.hpp"

namespace varnholt::fast {

// Items of the per-call setup, the rank tables and the packed transitions, in runs: these are
// the serial part of a call otherwise. Each run writes its own elements only. Transitions of the
// orders k with packed_given[k] set arrive packed already and are not copied.
struct Setup {
  Tuples* t;
  int order;
  const double* const* gin;
  compute::Buffer* G;
  std::int64_t first_item[10] = {};
  std::int64_t items = 0;

  Setup(Tuples& tuples, int order_, const double* const* gin_, compute::Buffer* G_,
        const bool* packed_given = nullptr);
  void run(std::int64_t item) const;
};

}  // namespace varnholt::fast

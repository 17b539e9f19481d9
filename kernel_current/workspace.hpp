// Workspace of one call of the current kernel, allocated once at entry and reused by every step:
// the previous step's arrays PREV1..PREV4 (from the second step on) and one scratch arena that the stages carve into
// packed rows, weight tables and partial results. The arena is bounded (kScratchBudget) whatever
// the extents: the stages process their index tuples in blocks that fit it. Two exceptions, both
// small beside PREV4: the one-row order four needs 16 lanes of its tables (about 112 N5^2
// doubles), and the plain-loop route of tiny problems needs no arena at all.
#pragma once

#include <cstdint>
#include <memory>

#include "kernel_common/kernel_options.hpp"
#include "kernel_current/blocked_product.hpp"
#include "kernel_current/extents.hpp"

namespace varnholt::current {

using Buffer = std::unique_ptr<double[]>;

// Doubles of scratch a call may use beyond PREV1..PREV4 (8 MiB): enough tuples per block to
// amortise packing the rows, few enough that the tables stay in cache. KernelOptions may set a
// smaller budget (tests do, so that small problems run through several tuple blocks).
constexpr std::int64_t kScratchBudget = std::int64_t{1} << 20;
inline std::int64_t scratch_budget(const KernelOptions& options) {
  return options.scratch_doubles > 0 ? options.scratch_doubles : kScratchBudget;
}

struct Workspace {
  Buffer PREV1, PREV2, PREV3, PREV4;  // state of the previous step, [N4, N5^k]
  Buffer arena;
  std::int64_t arena_size = 0;
};

// Allocates the state of orders 1..order (when keeps_state: a call of one step reads its inputs
// and keeps no state) and the scratch of the route's stages (route.hpp); throws std::bad_alloc,
// releasing what it had, on failure.
Workspace allocate_workspace(const Extents& e, const TileKernels& tiles, std::int64_t budget,
                             Route route, int order, bool keeps_state);

}  // namespace varnholt::current

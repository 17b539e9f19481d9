/*
 * Allocates the buffers of a call up front: the state arrays, if kept, and one arena sized for the
 * most demanding stage of the route rather than for the sum of them.
 */
#include "kernel_current/workspace.hpp"

#include <algorithm>

#include "kernel_current/stages.hpp"

namespace varnholt::current {

namespace {
Buffer uninitialised(std::int64_t n) {
  // The elements start indeterminate, so they must be written before they are read; a count of 0
  // still yields a non-null buffer.
  return Buffer(new double[n > 0 ? n : 1]);
}
}  // namespace

Workspace allocate_workspace(const Extents& e, const TileKernels& tiles, std::int64_t budget,
                             Route route, int order, bool keeps_state) {
  const std::int64_t N4 = e.N4;
  Workspace w;
  if (keeps_state) {
    w.PREV1 = uninitialised(N4 * e.pow[1]);
    if (order >= 2) w.PREV2 = uninitialised(N4 * e.pow[2]);
    if (order >= 3) w.PREV3 = uninitialised(N4 * e.pow[3]);
    if (order >= 4) w.PREV4 = uninitialised(N4 * e.pow[4]);
  }
  // Blocked stages: all orders on the blocked route, orders one and two on the one-row route.
  const int blocked_order =
      route == Route::plain_loops ? 0 : (route == Route::one_row ? std::min(order, 2) : order);
  for (int k = 1; k <= blocked_order; ++k) {
    const ProductPlan plan = stage_plan(e, tiles, k);
    w.arena_size = std::max(w.arena_size, stage_scratch(plan, stage_need(e, plan, k), budget));
  }
  // Orders three and four have their own tables here; one_row_scratch covers the larger of the
  // two, even when order is 3.
  if (route == Route::one_row && order >= 3)
    w.arena_size = std::max(w.arena_size, one_row_scratch(e));
  w.arena = uninitialised(w.arena_size);
  return w;
}

}  // namespace varnholt::current

/*
 * Sizes the scratch of the blocked stages: the tuple count and doubles per column of an order,
 * with its product plan, give a block width, which in turn gives the arena size.
 */
#include <algorithm>

#include "kernel_current/stage_layouts.hpp"
#include "kernel_current/stages.hpp"

namespace varnholt::current {

StageNeed stage_need(const Extents& e, const ProductPlan& plan, int order) {
  const std::int64_t N5 = e.N5, ldc = plan.ldc;
  switch (order) {
    case 1:
      return {N5, layout_doubles<OrderOneArrays>(1, e, ldc)};
    case 2:
      return {N5 * (N5 + 1) / 2, layout_doubles<OrderTwoArrays>(1, e, ldc)};
    case 3:
      return {N5 * (N5 + 1) * (N5 + 2) / 6, layout_doubles<OrderThreeArrays>(1, e, ldc)};
    default:
      return {N5 * (N5 + 1) * (N5 + 2) * (N5 + 3) / 24,
              layout_doubles<OrderFourArrays>(1, e, ldc)};
  }
}

std::int64_t one_row_scratch(const Extents& e) {
  return std::max(layout_doubles<OrderThreeOneRowArrays>(kGroupTuples, e),
                  layout_doubles<OrderFourOneRowArrays>(kGroupTuples, e));
}

ProductPlan stage_plan(const Extents& e, const TileKernels& tiles, int order) {
  // Only ldc is taken from this probe; the column count does not depend on the plan, so 0 columns
  // will do here.
  const ProductPlan probe = make_product_plan(tiles, e.N4, 0);
  return make_product_plan(tiles, e.N4, stage_need(e, probe, order).columns);
}

std::int64_t block_columns(const ProductPlan& plan, const StageNeed& need, std::int64_t budget) {
  const std::int64_t nr = plan.shape.NR;
  const std::int64_t all = (need.columns + nr - 1) / nr * nr;
  const std::int64_t room = budget - product_scratch_size(plan);
  // With NR 4, 10 columns, room 100 and 12 doubles per column, all is 12 and fit is 8. Without
  // room, fit is 0 and the result is still NR, past the budget.
  const std::int64_t fit = room > 0 ? room / need.per_column / nr * nr : 0;
  return std::max(nr, std::min(all, fit));
}

std::int64_t stage_scratch(const ProductPlan& plan, const StageNeed& need, std::int64_t budget) {
  return product_scratch_size(plan) + block_columns(plan, need, budget) * need.per_column;
}

}  // namespace varnholt::current

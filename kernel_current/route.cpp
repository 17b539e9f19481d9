#include "kernel_current/route.hpp"

namespace varnholt::current {

Route choose_route(const Extents& e, Route forced) {
  if (forced == Route::one_row) return e.N4 == 1 ? Route::one_row : Route::blocked;
  if (forced != Route::by_size) return forced;
  // Plain loops while the order-four work N4 * N5^4 is tiny: there the blocked stages' fixed
  // costs (plans, packed tables, padded tiles) outweigh the arithmetic. Measured crossover:
  // N5 = 2 up to about six rows, N5 = 3 one row, N5 = 4 never.
  constexpr std::int64_t kDirectWork = 96;
  if (e.N4 > 0 && e.pow[4] <= kDirectWork / e.N4) return Route::plain_loops;
  return e.N4 == 1 ? Route::one_row : Route::blocked;
}

const Stage* route_stages(Route route) {
  static const Stage plain[4] = {direct_order_one, direct_order_two, direct_order_three,
                                 direct_order_four};
  static const Stage one_row[4] = {order_one_stage, order_two_stage, order_three_one_row,
                                   order_four_one_row};
  static const Stage blocked[4] = {order_one_stage, order_two_stage, order_three_stage,
                                   order_four_stage};
  if (route == Route::plain_loops) return plain;
  return route == Route::one_row ? one_row : blocked;
}

}  // namespace varnholt::current

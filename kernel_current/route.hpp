// The route of a call through the current kernel, chosen once per call by choose_route:
//   plain loops  tiny problems (N4 * N5^4 at most 96): each order's sums as plain loops over the
//                state, no arena (direct.cpp);
//   one row      N4 = 1: orders one and two as on the blocked route, orders three and four with
//                lanes across 16 consecutive tuples (order3_one_row.cpp, order4_one_row.cpp);
//   blocked      every other call: each order as blocked products of the state with packed
//                weight panels (order12.cpp, order3.cpp, order4.cpp).
// Every route forms the same sums in the same order; the route changes speed and memory only.
#pragma once

#include "kernel_common/kernel_options.hpp"
#include "kernel_current/stages.hpp"

namespace varnholt::current {

// The route by size, or the forced one where it can run (one row needs N4 = 1; a forced one row
// with more rows runs blocked). Never Route::by_size.
Route choose_route(const Extents& e, Route forced);

using Stage = void (*)(const StageContext& sc, std::int64_t v, double* OUT);
// The stages of orders one to four on a route.
const Stage* route_stages(Route route);

}  // namespace varnholt::current

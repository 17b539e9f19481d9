// The highest derivative orders of the system: kMaxOrder sizes every per-order table of the call
// by name, the layouts, the answers and the series kernel, and bounds every check of an order;
// kThirteenInputMaxOrder is the highest order of the thirteen-input call and of the three kernels
// that run it (fast, current, legacy), whose stages are written out one per order.
#pragma once

namespace varnholt {

constexpr int kMaxOrder = 12;
constexpr int kThirteenInputMaxOrder = 4;

}  // namespace varnholt

// The highest derivative order any part of the system handles: the size of every per-order table
// and the bound of every check of an order. The kernels' stages of a given order are written out
// one per order, so raising this is where adding an order starts, not where it ends.
#pragma once

namespace varnholt {

constexpr int kMaxOrder = 4;

}  // namespace varnholt

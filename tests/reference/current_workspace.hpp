// Workspace of one call of the plain current kernel, allocated once at entry and reused by every
// step. Only the arrays of the orders the call computes are allocated; none is initialised here.
#pragma once

#include <cstdint>
#include <memory>

#include "kernel_current/extents.hpp"

namespace varnholt::reference::current {

using varnholt::current::Extents;
using varnholt::current::make_extents;

using Buffer = std::unique_ptr<double[]>;

struct Workspace {
  // State of the previous step, [N4, N5^k].
  Buffer PREV1, PREV2, PREV3, PREV4;
  // Kronecker scratch vectors, N5^2, N5^3 and N5^4 long.
  Buffer KRON2A, KRON2B, KRON2C, KRON2D;
  Buffer KRON3A, KRON3B, KRON3C, KRON3D;
  Buffer KRON4;
  // Row accumulators, N4 long, and the per-tuple temporaries of each stage.
  Buffer ACC3, ACC4A, ACC4B, ACC4C, ACC4D, ACC4E, ACC4F, ACC4G;
  Buffer QUADTERM, LINTERM;    // order two
  Buffer QUADTERM3, LINTERM3;  // order three
  Buffer LINTERM4;             // order four
};

// Allocates what orders 1..order need; throws std::bad_alloc, releasing what it had, on failure.
Workspace allocate_workspace(const Extents& e, int order);

}  // namespace varnholt::reference::current

/*
 * Builds the buffers for one kernel call, sized by the extents and the highest order. The order
 * tests are cumulative, so higher stages reuse the scratch of lower ones, and buffers above the
 * requested order stay null.
 */
#include "tests/reference/current_workspace.hpp"

namespace varnholt::reference::current {

namespace {
// Values start indeterminate, so each buffer must be written before it is read; a length of zero
// still gives a one-element, non-null buffer.
Buffer uninitialised(std::int64_t n) {
  return Buffer(new double[n > 0 ? n : 1]);
}
}  // namespace

Workspace allocate_workspace(const Extents& e, int order) {
  const std::int64_t N4 = e.N4;
  Workspace w;
  w.PREV1 = uninitialised(N4 * e.pow[1]);
  if (order >= 2) {
    w.PREV2 = uninitialised(N4 * e.pow[2]);
    w.KRON2A = uninitialised(e.pow[2]);
    w.QUADTERM = uninitialised(N4);
    w.LINTERM = uninitialised(N4);
  }
  if (order >= 3) {
    w.PREV3 = uninitialised(N4 * e.pow[3]);
    w.KRON2B = uninitialised(e.pow[2]);
    w.KRON2C = uninitialised(e.pow[2]);
    w.KRON3A = uninitialised(e.pow[3]);
    w.ACC3 = uninitialised(N4);
    w.QUADTERM3 = uninitialised(N4);
    w.LINTERM3 = uninitialised(N4);
  }
  if (order >= 4) {
    // With N4 = 10 and N5 = 3 this holds 10 * 81 = 810 doubles.
    w.PREV4 = uninitialised(N4 * e.pow[4]);
    w.KRON2D = uninitialised(e.pow[2]);
    w.KRON3B = uninitialised(e.pow[3]);
    w.KRON3C = uninitialised(e.pow[3]);
    w.KRON3D = uninitialised(e.pow[3]);
    w.KRON4 = uninitialised(e.pow[4]);
    w.ACC4A = uninitialised(N4);
    w.ACC4B = uninitialised(N4);
    w.ACC4C = uninitialised(N4);
    w.ACC4D = uninitialised(N4);
    w.ACC4E = uninitialised(N4);
    w.ACC4F = uninitialised(N4);
    w.ACC4G = uninitialised(N4);
    w.LINTERM4 = uninitialised(N4);
  }
  return w;
}

}  // namespace varnholt::reference::current

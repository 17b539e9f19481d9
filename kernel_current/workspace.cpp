#include "kernel_current/workspace.hpp"

namespace varnholt::current {

namespace {
Buffer uninitialised(std::int64_t n) { return Buffer(new double[n > 0 ? n : 1]); }
}  // namespace

Extents make_extents(std::int64_t N1, std::int64_t N2, std::int64_t N4, std::int64_t N5) {
  Extents e;
  e.N4 = N4 > 0 ? N4 : 0;
  e.N5 = N5 > 0 ? N5 : 0;
  std::int64_t slots;
  if (__builtin_add_overflow(N1, N2, &slots)) slots = N1 > 0 ? INT64_MAX : 0;
  e.slots = slots > 0 ? slots : 0;
  // Saturated: with no row the powers of a huge N5 are never used, and must not overflow.
  for (int k = 1; k < 6; ++k)
    if (__builtin_mul_overflow(e.pow[k - 1], e.N5, &e.pow[k])) e.pow[k] = INT64_MAX;
  return e;
}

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

}  // namespace varnholt::current

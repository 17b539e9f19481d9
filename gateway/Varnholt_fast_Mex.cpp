// Varnholt_fast_Mex runs the fast kernel, on as many threads as the call's work pays for (at
// most one per processor) unless the call says.
#include "gateway/library.hpp"
#include "varnholt/fast_kernel.hpp"

namespace varnholt::gateway {
const Library kLibrary = library(&fast::MOMENTKERNEL, 0x0002021A);
}  // namespace varnholt::gateway

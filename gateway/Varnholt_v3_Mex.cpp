// Varnholt_v3_Mex runs the current kernel.
#include "gateway/library.hpp"

namespace varnholt::gateway {
const Library kLibrary = library(&current::MOMENTKERNEL, 0x0002021A);
}  // namespace varnholt::gateway

// Varnholt_Mex runs the legacy kernel.
#include "gateway/library.hpp"

namespace varnholt::gateway {
const Library kLibrary = library(&legacy::MOMENTKERNEL, 0x0002019A);
}  // namespace varnholt::gateway

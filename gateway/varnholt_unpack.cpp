// varnholt_unpack turns a symmetric array from packed into full layout.
#include "gateway/library.hpp"

namespace varnholt::gateway {
const Library kLibrary = library(&unpack_mexfunction, 0x0002021A);
}  // namespace varnholt::gateway

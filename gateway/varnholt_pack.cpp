// varnholt_pack turns a symmetric array from full into packed layout.
#include "gateway/library.hpp"

namespace varnholt::gateway {
const Library kLibrary = library(&pack_mexfunction, 0x0002021A);
}  // namespace varnholt::gateway

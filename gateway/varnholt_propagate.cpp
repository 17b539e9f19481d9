// varnholt_propagate runs the call by name: sizes from the arrays, options, any of the three
// kernels.
#include "gateway/library.hpp"

namespace varnholt::gateway {
const Library kLibrary = library(&propagate_mexfunction, 0x0002021A);
}  // namespace varnholt::gateway

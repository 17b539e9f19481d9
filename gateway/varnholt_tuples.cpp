// varnholt_tuples lists the sorted index tuples of the packed layout.
#include "gateway/library.hpp"

namespace varnholt::gateway {
const Library kLibrary = library(&tuples_mexfunction, 0x0002021A);
}  // namespace varnholt::gateway

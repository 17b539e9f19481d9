// varnholt_jet_op runs one operation of the jet class on arrays of Taylor coefficients.
#include "gateway/jet_entry.hpp"
#include "gateway/library.hpp"

namespace varnholt::gateway {
const Library kLibrary = library(&jet_mexfunction, 0x0002021A);
}  // namespace varnholt::gateway

// varnholt_taylor evaluates the Taylor polynomials of propagated arrays at many displacements.
#include "gateway/answers_entry.hpp"
#include "gateway/library.hpp"

namespace varnholt::gateway {
const Library kLibrary = library(&taylor_mexfunction, 0x0002021A);
}  // namespace varnholt::gateway

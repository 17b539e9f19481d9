// varnholt_moments gives the exact Gaussian mean and covariance of the Taylor polynomials of
// propagated arrays.
#include "gateway/answers_entry.hpp"
#include "gateway/library.hpp"

namespace varnholt::gateway {
const Library kLibrary = library(&moments_mexfunction, 0x0002021A);
}  // namespace varnholt::gateway

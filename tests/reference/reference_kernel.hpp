// The plain form of the current kernel: every stage loops over its sorted index tuples one at a
// time, builds each Kronecker weight vector in full and contracts it with the whole previous
// array. It fixes the rounding of every output element; the fast kernel in kernel_current/ must
// reproduce it bit for bit, and the differential tests compare the two.
#pragma once

#include "varnholt/moment_kernel.hpp"

namespace varnholt::reference::current {

MomentKernelFn MOMENTKERNEL;

}  // namespace varnholt::reference::current

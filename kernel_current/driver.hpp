// Entry of the current kernel with its options chosen by the caller; MOMENTKERNEL runs it with
// default_options().
#pragma once

#include "kernel_common/options.hpp"

namespace varnholt::current {

OptionsKernelFn run_kernel;

}  // namespace varnholt::current

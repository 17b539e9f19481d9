// Entry of the fast kernel for a problem built by its caller (tests compare its paths and thread
// counts bit for bit); MOMENTKERNEL runs it with default_options().
#pragma once

#include "kernel_common/moment_problem.hpp"

namespace varnholt::fast {

void run(const MomentProblem& p);

}  // namespace varnholt::fast

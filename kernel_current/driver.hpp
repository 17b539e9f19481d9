// Entry of the current kernel for a problem built by its caller; MOMENTKERNEL runs it with
// default_options().
#pragma once

#include "kernel_common/propagation_problem.hpp"

namespace varnholt::current {

void run(const PropagationProblem& p);

}  // namespace varnholt::current

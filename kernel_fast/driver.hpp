// Entry of the fast kernel for a problem built by its caller: the thirteen-input form, or kept
// steps and packed layouts (the call by name). MOMENTKERNEL runs it with default_options(); tests
// compare its paths and thread counts bit for bit. Throws std::bad_alloc when workspace cannot
// be had and whatever the host's interrupt poll throws; the outputs are then partly written.
#pragma once

#include "kernel_common/moment_problem.hpp"

namespace varnholt::fast {

void run(const MomentProblem& p);

}  // namespace varnholt::fast

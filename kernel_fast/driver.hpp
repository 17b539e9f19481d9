// Entry of the fast kernel for a problem built by its caller: the thirteen-input form, or kept
// steps and packed layouts (the call by name). MOMENTKERNEL runs it with default_options(); tests
// compare its paths and thread counts bit for bit. Throws std::bad_alloc when workspace cannot
// be had and whatever the host's interrupt poll throws; the outputs are then partly written.
#pragma once

#include "kernel_common/propagation_problem.hpp"

namespace varnholt::fast {

void run(const PropagationProblem& p);

// The threads of a call of frame f running `runs` steps on the set of `context`, by the one rule
// (compute::call_threads): `named` (named_threads: 1..kMaxThreads) as named, none (0) this
// kernel's choice from a model of the call's time. The planner resolves it once, into the
// problem's context; run reads it from there.
int threads_for(const CallFrame& f, std::int64_t runs, const CallContext& context, int named);

}  // namespace varnholt::fast

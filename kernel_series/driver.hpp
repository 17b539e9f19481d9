// The series kernel: derivative arrays of any order up to kMaxOrder composed with the map as
// truncated power series, packed state throughout, rows in blocks of kLanes over a team of
// threads. Runs the keep form of a problem (kernel_common/propagation_problem.hpp) only.
#pragma once

#include <cstdint>

#include "kernel_common/propagation_problem.hpp"

namespace varnholt::series {

// The kept slots with keep[m] >= 1 of every order up to p.frame.order, on the instruction set
// and threads of p.context; the slots with keep[m] == 0 are the caller's. Throws std::invalid_argument for a problem without keep, and
// whatever the host's interrupt poll throws.
void run(const PropagationProblem& p);

// The bytes the kernel allocates for a call beside its outputs (tables, the map's series, each
// thread's block), for `threads` threads; saturated.
double workspace_bytes(std::int64_t N5, int order, int threads);

// The threads for a call that names none, at most `most`: 1 when the work is small, else up to
// one per block.
int chosen_threads(std::int64_t rows, std::int64_t N5, int order, std::int64_t steps, int most);

}  // namespace varnholt::series

// Workspace of the fast kernel shared by its entries: buffers, and the state and intermediates
// of one block of rows.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kernel_fast/steps.hpp"
#include "kernel_fast/tuning.hpp"
#include "kernel_fast/tuples.hpp"

namespace varnholt::fast {

// Workspace is left uninitialised: every element is written before it is read. Large buffers
// are aligned to 2 MiB and, on Linux, offered huge pages: first touches of a call's workspace
// otherwise cost as much as a step.
struct FreeBuffer {
  void operator()(double* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<double[], FreeBuffer>;

Buffer buffer(std::int64_t n);

// The state (two copies, swapped every step) and the intermediates of one block of rows.
struct Workspace {
  Buffer state[2][5];
  Buffer LIN2, LIN3, D1, B1, B2, A13, A2s, A3s, R, P1, TERMS;
  Scratch scratch;

  void bind(StepData& s) const;
};

Workspace allocate_workspace(const Tuples& t, int order, std::int64_t rows);

// One workspace per member that is to run blocks, allocated on the calling thread: a member
// thread that allocated its own would give the allocator an arena of its own (64 MiB of address
// space each with glibc, for good). When not all can be had, the members without one take no
// block, as members that could not be started; only when not even one can be had does the call
// fail.
std::vector<std::unique_ptr<Workspace>> allocate_workspaces(const Tuples& t, int order,
                                                            std::int64_t rows,
                                                            std::int64_t wanted);

}  // namespace varnholt::fast

// Workspace of the fast kernel shared by its entries: buffers, and the state and intermediates
// of one block of rows.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "compute/buffer.hpp"
#include "kernel_fast/steps.hpp"
#include "kernel_fast/tuning.hpp"
#include "kernel_fast/tuples.hpp"

namespace varnholt::fast {

// The state (two copies, swapped every step) and the intermediates of one block of rows, all
// in one buffer, each part on cache lines of its own. The one buffer is offered huge pages
// (from kArenaHugeBytes on) and is first touched in a few faults, where separate buffers took
// about a thousand page faults on every call and member at N5 = 20, taken in parallel under the
// process's one memory map lock.
struct Workspace {
  compute::Buffer arena;
  double* state[2][kMaxOrder + 1] = {};
  double *LIN2 = nullptr, *LIN3 = nullptr, *D1 = nullptr, *B1 = nullptr, *B2 = nullptr,
         *A13 = nullptr, *A2s = nullptr, *A3s = nullptr, *R = nullptr, *P1 = nullptr,
         *TERMS = nullptr;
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

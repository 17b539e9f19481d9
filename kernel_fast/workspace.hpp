// Workspace of the fast kernel shared by its entries: buffers, the state and intermediates of one
// block of rows, and the per-call setup (rank tables, packed transitions) run by a team.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kernel_fast/steps.hpp"
#include "kernel_fast/tuning.hpp"
#include "kernel_fast/tuples.hpp"

namespace varnholt::fast {

// Packs rows [t0, t0 + rows) of an array [lead, n^k] by sorted tuples: row vector r is column
// canon[k][r] of the input, the arrangement with nondecreasing indices. No other column is read.
// Only row vectors [r0, r1) are packed.
void pack(const Tuples& t, int k, std::int64_t lead, std::int64_t t0, std::int64_t rows,
          std::int64_t r0, std::int64_t r1, const double* in, double* packed);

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

// Items of the per-call setup, the rank tables and the packed transitions, in runs: these are
// the serial part of a call otherwise. Each run writes its own elements only. Transitions of the
// orders k with packed_given[k] set arrive packed already and are not copied.
struct Setup {
  Tuples* t;
  int order;
  const double* const* gin;
  Buffer* G;
  std::int64_t first_item[10] = {};
  std::int64_t items = 0;

  Setup(Tuples& tuples, int order_, const double* const* gin_, Buffer* G_,
        const bool* packed_given = nullptr);
  void run(std::int64_t item) const;
};

}  // namespace varnholt::fast

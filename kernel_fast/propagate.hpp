// Entry of the fast kernel that keeps its state in sorted-tuple (packed) form from the inputs to
// the outputs: inputs and outputs in either layout, only the chosen steps stored.
//
// Layouts of an order-k array with `lead` rows:
//   full    [lead, n^k], column i1 + i2*n + ... + ik*n^(k-1) (zero-based, i1 fastest); only the
//           column of the arrangement with i1 <= ... <= ik is read;
//   packed  [lead, C(n+k-1, k)], column r the sorted tuple of rank r (tuples.hpp: lexicographic,
//           first index slowest).
// Outputs D[k] are [N4, slots, columns]: element (t, m, c) at t + m*N4 + c*N4*slots, slot m the
// state after keep[m] steps. Slots with keep[m] == 0 are not written here.
//
// Every problem comes here through run (driver.cpp); the thirteen-input form is this entry with
// every step kept in full layout, so a slot holds the bits of that call's slot after as many
// steps.
#pragma once

#include <cstdint>
#include <vector>

#include "compute/block_product.hpp"
#include "kernel_common/call_context.hpp"
#include "kernel_common/kept_slots.hpp"
#include "varnholt/max_order.hpp"

namespace varnholt::fast {

struct SortedStateCall {
  std::int64_t N4 = 0, n = 0;
  int order = 1;                        // highest order computed, 1..kMaxOrder
  const double* F[kMaxOrder + 1] = {};  // F[k]: the rows' order-k array, [N4, ...]
  bool F_packed[kMaxOrder + 1] = {};
  const double* G[kMaxOrder + 1] = {};  // G[1]: [n, n]; G[k]: [n, ...]
  bool G_packed[kMaxOrder + 1] = {};
  std::int64_t runs = 0;  // steps to run: the largest entry of keep
  const std::int64_t* keep = nullptr;
  std::int64_t slots = 0;         // entries of keep
  double* D[kMaxOrder + 1] = {};  // D[k] for the orders stored, null for the others
  bool D_packed = false;
  // The set and threads that run; progress is reported on the calling thread at every phase of
  // its own rows and while it waits for the others: steps done so far over all rows
  // (fractional) of `runs`.
  CallContext context;
};

// Throws std::bad_alloc when workspace cannot be had and whatever the host's interrupt poll
// throws; the outputs are then partly written.
void run_sorted_state(const SortedStateCall& c);

}  // namespace varnholt::fast

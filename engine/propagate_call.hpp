// The call behind varnholt_propagate, shared by the extension function and the C++ interface:
// checking the arrays and options against each other, working out the extents, and running the
// chosen method into outputs the caller has created.
#pragma once

#include <cstdint>

#include "engine/call_checks.hpp"
#include "engine/call_description.hpp"
#include "varnholt/max_order.hpp"
#include "varnholt/propagate.hpp"

namespace varnholt::engine {

struct PropagateCall {
  const ArrayView* F = nullptr;  // F[0] = F1, ...
  int F_count = 0;
  const ArrayView* G = nullptr;
  int G_count = 0;
  double steps = 0;
  const double* keep = nullptr;               // step counts as given; keep_given false: {steps}
  const std::int64_t* keep_counts = nullptr;  // the same as integers, read instead when set
  std::int64_t keep_count = 0;
  bool keep_given = false;
  int order = 0;  // 0: F_count
  Layout layout = Layout::full;
  Method method = Method::automatic;
  int threads = 0;
  int outputs = 1;  // outputs asked for, at least 1
  bool check_symmetry = true;  // refuse full inputs that are not symmetric (symmetry_check.hpp)
  ProgressFn* progress = nullptr;
  void* progress_context = nullptr;
  Notation notation = Notation::octave;  // of the messages
};

struct PropagatePlan {
  std::int64_t N4 = 0, N5 = 0;
  std::int64_t steps = 0;
  std::int64_t runs = 0;   // steps that are run: the largest kept step count
  std::int64_t slots = 0;  // kept slots
  int order = 1;           // highest order computed: the outputs asked for
  Method method = Method::fast;  // the method that runs: automatic resolved by the order
  int series_threads = 0;        // the series method's threads, as its workspace was planned
  bool F_packed[kMaxOrder + 1] = {}, G_packed[kMaxOrder + 1] = {};
  int out_ndims[kMaxOrder + 1] = {};
  std::int64_t out_dims[kMaxOrder + 1][kMaxOrder + 2] = {};
  std::int64_t out_count[kMaxOrder + 1] = {};  // elements of D1..D_order
};

// steps as given, of a kind it can be (a number); its range is checked with the arrays.
bool read_steps(const HostValue& v, Notation n, PropagateCall& c, CallError& err);

// The options read against kPropagateDescription (Progress aside, which each host shows in its
// own way), onto the call.
void set_options(const OptionValue v[], PropagateCall& c);

// Checks the call and fills the plan; on a fault fills err and returns false. Allocates nothing.
bool plan_propagate(const PropagateCall& c, PropagatePlan& p, CallError& err);

// Runs a planned call into D[1..p.order], each p.out_count[k] doubles (their contents on entry
// are not read). Throws std::bad_alloc when memory runs out and whatever the host's interrupt
// poll throws.
void run_propagate(const PropagateCall& c, const PropagatePlan& p, double* const D[kMaxOrder + 1]);

}  // namespace varnholt::engine

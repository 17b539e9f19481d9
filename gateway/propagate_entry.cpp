// varnholt_propagate(F, G, steps, Name, Value, ...) step by step: the counts, the cells F and G
// read into views (real double arrays, no copy), steps, the options, the engine's checks
// (engine/propagate_call.hpp), the outputs, the run. Every check comes before any output or
// buffer exists; errors are thrown as HostError (gateway/host_error.hpp).
#include "gateway/propagate_entry.hpp"

#include <new>

#include "engine/layout_call.hpp"
#include "engine/propagate_call.hpp"
#include "gateway/entry_support.hpp"
#include "engine/layout_checks.hpp"
#include "gateway/progress_line.hpp"

namespace varnholt::gateway {

namespace {

using engine::plan_propagate;
using engine::PropagateCall;
using engine::PropagatePlan;
using engine::run_propagate;

// The out-of-memory error of the layout functions for an output of `elements` doubles, raised
// before it is created when it cannot fit the machine's memory and swap.
void check_layout_output(__int128 elements, const char* what) {
  CallError err;
  if (!engine::layout_output_fits(elements, what, err)) raise(err);
}

// Runs body; memory it cannot have becomes the out-of-memory error `id`.
template <class Body>
void run_or_raise(const Body& body, const char* id) {
  try {
    body();
  } catch (const std::bad_alloc&) {
    raise(id, "Not enough memory for the workspace of this call.");
  }
}

// A positional scalar of the layout functions at input `position` (one-based).
std::int64_t layout_argument(const engine::Parameter& p, MxArray* const* a, int position) {
  char word[16];
  What what;
  engine::OptionValue v;
  CallError err;
  if (!engine::read_argument("layout", p, position, host_value(a, word, sizeof word, what),
                             engine::Notation::octave, v, err))
    raise(err);
  return static_cast<std::int64_t>(v.number);
}

// An output of the layout functions, planned, or its error.
MxArray* layout_output(bool planned, const engine::LayoutPlan& p, const CallError& err,
                       const char* what) {
  if (!planned) raise(err);
  check_layout_output(p.count, what);
  return create(p.ndims, p.dims);
}

}  // namespace

void propagate_mexfunction(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs,
                           MxArray* const* prhs) {
  if (nrhs < 3 || nrhs % 2 == 0)
    raise("varnholt:propagate:nInput",
          "Call as varnholt_propagate(F, G, steps, Name, Value, ...): three inputs and pairs.");
  if (nlhs > kMaxOrder)
    raise("varnholt:propagate:nOutput", "At most %d outputs, one per order.", kMaxOrder);

  ArrayView F[kMaxOrder], G[kMaxOrder];
  PropagateCall c;
  c.F_count = read_cell(&prhs[0], 'F', F, kMaxOrder, "propagate");
  c.G_count = read_cell(&prhs[1], 'G', G, kMaxOrder, "propagate");
  c.F = F;
  c.G = G;
  {
    char word[16];
    What what;
    CallError err;
    if (!engine::read_steps(host_value(&prhs[2], word, sizeof word, what), engine::Notation::octave,
                            c, err))
      raise(err);
  }
  engine::OptionValue o[engine::kMostOptions];
  read_option_pairs(engine::kPropagateDescription, nrhs, prhs, 3, o);
  engine::set_options(o, c);
  c.outputs = nlhs < 1 ? 1 : static_cast<int>(nlhs);

  PropagatePlan p;
  CallError err;
  if (!plan_propagate(c, p, err)) raise(err);

  MxArray* out[kMaxOrder + 1] = {};
  double* D[kMaxOrder + 1] = {};
  for (int k = 1; k <= p.order; ++k) {
    out[k] = create(p.out_ndims[k], p.out_dims[k]);
    D[k] = MXGETPR(&out[k]);
  }
  ProgressLine progress;
  progress.show = show_of(o[engine::kProgress]);
  c.progress = &ProgressLine::callback;
  c.progress_context = &progress;
  run_or_raise([&] { run_propagate(c, p, D); }, "varnholt:propagate:outOfMemory");
  progress.finish(static_cast<double>(p.runs));
  for (int k = 1; k <= p.order; ++k)
    plhs[k - 1] = out[k];
}

// T = varnholt_tuples(N5, j)
void tuples_mexfunction(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs,
                        MxArray* const* prhs) {
  if (nrhs != 2) raise("varnholt:layout:nInput", "Call as T = varnholt_tuples(N5, j).");
  if (nlhs > 1) raise("varnholt:layout:nOutput", "One output.");
  const std::int64_t n = layout_argument(engine::kVariablesArgument, &prhs[0], 1);
  const int j = static_cast<int>(layout_argument(engine::kLayoutOrderArgument, &prhs[1], 2));
  engine::LayoutPlan p;
  CallError err;
  MxArray* T = layout_output(engine::plan_tuples(n, j, p, err), p, err, "T");
  sorted_tuples(n, j, MXGETPR(&T));
  plhs[0] = T;
}

// P = varnholt_pack(A, j, 'CheckSymmetry', flag): A [R..., N5, ..., N5] (j trailing extents) or
// [R, N5^j].
void pack_mexfunction(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs, MxArray* const* prhs) {
  if (nrhs < 2 || nrhs % 2 != 0)
    raise("varnholt:layout:nInput", "Call as P = varnholt_pack(A, j, Name, Value, ...).");
  if (nlhs > 1) raise("varnholt:layout:nOutput", "One output.");
  const ArrayView a = array_argument(&prhs[0], "A", "layout");
  const int j = static_cast<int>(layout_argument(engine::kLayoutOrderArgument, &prhs[1], 2));
  engine::OptionValue o[engine::kMostOptions];
  read_option_pairs(engine::kPackDescription, nrhs, prhs, 2, o);
  engine::LayoutPlan p;
  CallError err;
  const bool planned = engine::plan_pack(a, j, o[engine::kPackSymmetry].choice != 0,
                                         engine::Notation::octave, p, err);
  MxArray* P = layout_output(planned, p, err, "P");
  pack_symmetric(a.data, p.rows, p.n, j, MXGETPR(&P), false);
  plhs[0] = P;
}

// A = varnholt_unpack(P, N5, j): P [R..., C(N5+j-1, j)] to [R..., N5, ..., N5].
void unpack_mexfunction(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs,
                        MxArray* const* prhs) {
  if (nrhs != 3) raise("varnholt:layout:nInput", "Call as A = varnholt_unpack(P, N5, j).");
  if (nlhs > 1) raise("varnholt:layout:nOutput", "One output.");
  const ArrayView packed = array_argument(&prhs[0], "P", "layout");
  const std::int64_t n = layout_argument(engine::kVariablesArgument, &prhs[1], 2);
  const int j = static_cast<int>(layout_argument(engine::kLayoutOrderArgument, &prhs[2], 3));
  engine::LayoutPlan p;
  CallError err;
  MxArray* A = layout_output(engine::plan_unpack(packed, n, j, p, err), p, err, "The full array");
  unpack_symmetric(packed.data, p.rows, n, j, MXGETPR(&A));
  plhs[0] = A;
}

}  // namespace varnholt::gateway

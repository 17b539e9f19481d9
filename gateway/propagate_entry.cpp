// varnholt_propagate(F, G, steps, Name, Value, ...) step by step: the counts, the cells F and G
// read into views (real double arrays, no copy), steps, the options, the engine's checks
// (engine/propagate_call.hpp), the outputs, the run. Every check comes before any output or
// buffer exists; errors are thrown as HostError (gateway/host_error.hpp).
#include "gateway/propagate_entry.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/layout_call.hpp"
#include "engine/propagate_call.hpp"
#include "gateway/entry_support.hpp"
#include "engine/layout_checks.hpp"

namespace varnholt::gateway {

namespace {

using engine::plan_propagate;
using engine::PropagateCall;
using engine::PropagatePlan;
using engine::run_propagate;

enum class Show { no, yes, automatic };

// Progress as read: 0 false, 1 true, 2 'auto'.
Show show_of(const engine::OptionValue& v) {
  return v.choice == 2 ? Show::automatic : v.choice == 1 ? Show::yes : Show::no;
}

// The one-line display: steps done and time left (the time so far while no step is done),
// rewritten in place at most four times a second. 'auto' shows it once a call that has run a
// second is expected to take three or more in all (or has run three without finishing a step),
// and only when a person watches.
struct ProgressLine {
  using Clock = std::chrono::steady_clock;
  Show show = Show::automatic;
  Clock::time_point start = Clock::now(), last;
  bool shown = false;
  int interactive = -1;  // asked when first needed

  static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

  void print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char text[160];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    MEXPRINTF(text, static_cast<std::size_t>(std::min<int>(std::max(n, 0), sizeof text - 1)));
  }

  void report(double done, double total) {
    const Clock::time_point now = Clock::now();
    const double elapsed = seconds(now - start);
    if (show == Show::no) return;
    if (!shown && show == Show::automatic) {
      const bool long_call = done > 0 ? elapsed >= 1.0 && elapsed * total / done >= 3.0
                                      : elapsed >= 3.0;
      if (!long_call) return;
#if defined(VARNHOLT_MATLAB_ROUTINES_ONLY)
      // MATLAB's upper-case libraries cannot be asked whether anyone watches: shown on request only.
      interactive = 0;
#else
      if (interactive < 0) interactive = MEXISINTERACTIVE();
#endif
      if (interactive == 0) return;
    }
    if (shown && seconds(now - last) < 0.25) return;
    const double left = done > 0 ? std::ceil(elapsed * (total - done) / done) : 0;
    if (done <= 0)
      print("\rvarnholt_propagate: step 0 of %.0f, %.0f s so far         ", total,
            std::floor(elapsed));
    else if (left < 120)
      print("\rvarnholt_propagate: step %.0f of %.0f, about %.0f s left      ", std::floor(done),
            total, left);
    else
      print("\rvarnholt_propagate: step %.0f of %.0f, about %.0f min %02.0f s left   ",
            std::floor(done), total, std::floor(left / 60), std::fmod(left, 60));
    shown = true;
    last = now;
  }

  void finish(double total) {
    if (show == Show::yes && !shown) report(total, total);
    if (shown)
      print("\rvarnholt_propagate: %.0f steps in %.1f s                    \n", total,
            seconds(Clock::now() - start));
  }

  static void callback(void* self, double done, double total) {
    static_cast<ProgressLine*>(self)->report(done, total);
  }
};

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

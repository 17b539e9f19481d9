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

#include "engine/propagate_call.hpp"
#include "gateway/entry_support.hpp"
#include "gateway/layout_checks.hpp"

namespace varnholt::gateway {

namespace {

using engine::plan_propagate;
using engine::PropagateCall;
using engine::PropagatePlan;
using engine::run_propagate;

enum class Show { no, yes, automatic };

struct Options {
  Show progress = Show::automatic;
};

// The text value of option `name`, or the option's error: `expected` says what it takes.
const char* text_value(MxArray* const* value, const char* name, const char* expected, char* word,
                       std::int64_t size) {
  const Text t = text_of(value, word, size);
  if (t == Text::has_nul)
    raise("varnholt:propagate:optionValue", "%s must be %s; its text holds a NUL character.", name,
          expected);
  return t == Text::ok ? word : nullptr;
}

constexpr const char* kMethods = "'auto', 'fast', 'series', 'current' or 'legacy'";

// The method of a Method option's text; false for none.
bool method_named(const char* t, Method& m) {
  const struct {
    const char* name;
    Method method;
  } names[] = {{"auto", Method::automatic}, {"fast", Method::fast}, {"series", Method::series},
               {"current", Method::current}, {"legacy", Method::legacy}};
  for (const auto& n : names)
    if (is(t, n.name)) {
      m = n.method;
      return true;
    }
  return false;
}

// The option name at input position i (zero-based), or its error.
void read_option_name(MxArray* const* a, std::int64_t i, char* name, std::int64_t size) {
  const long long position = static_cast<long long>(i + 1);
  switch (text_of(a, name, size)) {
    case Text::ok:
      return;
    case Text::too_long:
      raise("varnholt:propagate:option",
            "Input %lld is too long for an option name (%lld characters); the options are "
            "Order, Keep, Layout, Method, Threads and Progress.",
            position, static_cast<long long>(element_count(a)));
    case Text::has_nul:
      raise("varnholt:propagate:option",
            "Input %lld, an option name, holds a NUL character; the options are Order, Keep, "
            "Layout, Method, Threads and Progress.",
            position);
    case Text::not_text:
      break;
  }
  raise("varnholt:propagate:option",
        "Input %lld must be an option name: Order, Keep, Layout, Method, Threads or Progress.",
        position);
}

void read_options(std::int64_t nrhs, MxArray* const* prhs, PropagateCall& c, Options& o) {
  for (std::int64_t i = 3; i < nrhs; i += 2) {
    char name[16];
    read_option_name(&prhs[i], i, name, sizeof name);
    if (i + 1 >= nrhs) raise("varnholt:propagate:option", "Option '%s' has no value.", name);
    MxArray* const* value = &prhs[i + 1];
    char word[16];
    if (is(name, "Order")) {
      const double x = scalar(value);
      if (!(x >= 1 && x <= kMaxOrder && x == std::trunc(x)))
        raise("varnholt:propagate:optionValue", "Order must be a whole number from 1 to %d.",
              kMaxOrder);
      c.order = static_cast<int>(x);
    } else if (is(name, "Keep")) {
      if (!real_double(value))
        raise("varnholt:propagate:optionValue",
              "Keep must be a real double array of step counts; it is %s.", what_of(value).text);
      c.keep = MXGETPR(value);
      c.keep_count = element_count(value);
      c.keep_given = true;
    } else if (is(name, "Layout")) {
      const char* t = text_value(value, "Layout", "'full' or 'packed'", word, sizeof word);
      if (t == nullptr || !(is(t, "full") || is(t, "packed")))
        raise("varnholt:propagate:optionValue", "Layout must be 'full' or 'packed'.");
      c.layout = is(t, "packed") ? Layout::packed : Layout::full;
    } else if (is(name, "Method")) {
      const char* t = text_value(value, "Method", kMethods, word, sizeof word);
      if (t == nullptr || !method_named(t, c.method))
        raise("varnholt:propagate:optionValue", "Method must be %s.", kMethods);
    } else if (is(name, "Threads")) {
      c.threads = read_threads(value, "propagate");
    } else if (is(name, "Progress")) {
      const bool logical = logical_scalar(value);
      const double x = scalar(value);
      const char* t = MXISCHAR(value) ? text_value(value, "Progress", "true, false or 'auto'", word,
                                                   sizeof word)
                                      : nullptr;
      if (logical)
        o.progress = logical_scalar_true(value) ? Show::yes : Show::no;
      else if (x == 0 || x == 1)
        o.progress = x == 1 ? Show::yes : Show::no;
      else if (t != nullptr && is(t, "auto"))
        o.progress = Show::automatic;
      else
        raise("varnholt:propagate:optionValue", "Progress must be true, false or 'auto'.");
    } else {
      raise("varnholt:propagate:option",
            "Unknown option '%s'; the options are Order, Keep, Layout, Method, Threads, Progress.",
            name);
    }
  }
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
  if (!layout_output_fits(elements, what, err)) raise(err);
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

// N5 of the layout functions, at most this.
constexpr double kMostVariables = 1e9;
// Extents of an array [R..., X] of the layout functions before its index extents X: at most
// this many (a full array then has at most kMostLeadingExtents + kMaxOrder).
constexpr int kMostLeadingExtents = 5;

// The order j (input position k) of the layout functions: a whole number from 1 to kMaxOrder.
int read_order(MxArray* const* a, int k) {
  const double j = scalar(a);
  if (!whole(j, 1, kMaxOrder))
    raise("varnholt:layout:order", "Input %d (the order j) must be a whole number from 1 to %d.", k,
          kMaxOrder);
  return static_cast<int>(j);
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
  c.steps = scalar(&prhs[2]);
  if (!real_double(&prhs[2]))
    raise("varnholt:propagate:steps",
          "steps must be one real whole number from 0 to 2^53, a double; it is %s.",
          what_of(&prhs[2]).text);
  if (std::isnan(c.steps))
    raise("varnholt:propagate:steps", "steps must be one real whole number from 0 to 2^53.");
  Options o;
  read_options(nrhs, prhs, c, o);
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
  progress.show = o.progress;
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
  const double n = scalar(&prhs[0]);
  if (!whole(n, 0, kMostVariables))
    raise("varnholt:layout:size", "N5 must be a whole number from 0 to 1e9.");
  const int j = read_order(&prhs[1], 2);
  const std::int64_t count = sorted_tuple_count(static_cast<std::int64_t>(n), j);
  if (count > (INT64_MAX / 8) / j) raise("varnholt:layout:outOfMemory", "Too many tuples.");
  check_layout_output(__int128{count} * j, "T");
  const std::int64_t dims[2] = {count, j};
  MxArray* T = create(2, dims);
  sorted_tuples(static_cast<std::int64_t>(n), j, MXGETPR(&T));
  plhs[0] = T;
}

// P = varnholt_pack(A, j): A [R..., N5, ..., N5] (j trailing extents) or [R, N5^j].
void pack_mexfunction(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs, MxArray* const* prhs) {
  if (nrhs != 2) raise("varnholt:layout:nInput", "Call as P = varnholt_pack(A, j).");
  if (nlhs > 1) raise("varnholt:layout:nOutput", "One output.");
  if (!real_double(&prhs[0])) raise("varnholt:layout:inputType", "A must be a real double array.");
  const int j = read_order(&prhs[1], 2);
  const ArrayView a = view_of(&prhs[0]);
  std::int64_t lead_dims = a.ndims - j, n = -1;
  if (a.ndims == 2 && j >= 2) {
    // [R, N5^j]: N5 is the whole j-th root of the columns.
    lead_dims = 1;
    const auto root = static_cast<std::int64_t>(std::llround(std::pow(double(a.dims[1]), 1.0 / j)));
    for (std::int64_t r = std::max<std::int64_t>(root - 1, 0); r <= root + 1; ++r) {
      std::int64_t p = 1;
      bool beyond = false;
      for (int i = 0; i < j; ++i)
        beyond = beyond || __builtin_mul_overflow(p, r, &p);
      if (!beyond && p == a.dims[1]) n = r;
    }
  } else if (lead_dims >= 1) {
    n = a.dims[a.ndims - 1];
    for (int i = 0; i < j; ++i)
      if (a.dims[a.ndims - 1 - i] != n) n = -1;
  }
  if (n < 0)
    raise("varnholt:layout:shape", "A must be [R, N5^%d] or [R, N5, ..., N5] with %d trailing N5.",
          j, j);
  if (lead_dims > kMostLeadingExtents)
    raise("varnholt:layout:shape",
          "A may have at most %d extents before its %d trailing N5; it has %lld.",
          kMostLeadingExtents, j, static_cast<long long>(lead_dims));
  std::int64_t rows = 1, dims[kMostLeadingExtents + 1];
  for (std::int64_t i = 0; i < lead_dims; ++i) {
    rows *= a.dims[i];
    dims[i] = a.dims[i];
  }
  dims[lead_dims] = sorted_tuple_count(n, j);
  check_layout_output(__int128{rows} * dims[lead_dims], "P");
  MxArray* P = create(lead_dims + 1, dims);
  pack_symmetric(a.data, rows, n, j, MXGETPR(&P));
  plhs[0] = P;
}

// A = varnholt_unpack(P, N5, j): P [R..., C(N5+j-1, j)] to [R..., N5, ..., N5].
void unpack_mexfunction(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs,
                        MxArray* const* prhs) {
  if (nrhs != 3) raise("varnholt:layout:nInput", "Call as A = varnholt_unpack(P, N5, j).");
  if (nlhs > 1) raise("varnholt:layout:nOutput", "One output.");
  if (!real_double(&prhs[0])) raise("varnholt:layout:inputType", "P must be a real double array.");
  const double nd = scalar(&prhs[1]);
  if (!whole(nd, 0, kMostVariables))
    raise("varnholt:layout:size", "N5 must be a whole number from 0 to 1e9.");
  const int j = read_order(&prhs[2], 3);
  const auto n = static_cast<std::int64_t>(nd);
  const ArrayView p = view_of(&prhs[0]);
  const std::int64_t columns = sorted_tuple_count(n, j);
  if (p.ndims > kMostLeadingExtents + 1)
    raise("varnholt:layout:shape", "P may have at most %d extents; it has %d.",
          kMostLeadingExtents + 1, p.ndims);
  if (p.dims[p.ndims - 1] != columns)
    raise("varnholt:layout:shape",
          "The last extent of P must be C(N5+%d-1, %d) = %lld; it is %lld.", j, j,
          static_cast<long long>(columns), static_cast<long long>(p.dims[p.ndims - 1]));
  std::int64_t rows = 1, dims[kMostLeadingExtents + kMaxOrder];
  const int lead_dims = p.ndims - 1;
  for (int i = 0; i < lead_dims; ++i) {
    rows *= p.dims[i];
    dims[i] = p.dims[i];
  }
  __int128 total = rows;
  for (int i = 0; i < j; ++i) {
    dims[lead_dims + i] = n;
    total *= n;
  }
  if (total * 8 > __int128{INT64_MAX})
    raise("varnholt:layout:outOfMemory", "The full array does not fit in memory.");
  check_layout_output(total, "The full array");
  MxArray* A = create(lead_dims + j, dims);
  unpack_symmetric(p.data, rows, n, j, MXGETPR(&A));
  plhs[0] = A;
}

}  // namespace varnholt::gateway

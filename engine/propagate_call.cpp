// Checks of the call in the order a reader meets its arguments (the counts of F and G, the map's
// first derivatives, which fix N5, the rows' first derivatives, which fix N4, every higher
// array, steps, options, outputs), then the runs of the three methods. Nothing is allocated
// before the checks pass; the inputs are only read.
#include "engine/propagate_call.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "compute/thread_count.hpp"
#include "system/available_memory.hpp"
#include "engine/array_extents.hpp"
#include "engine/symmetric_layout.hpp"
#include "engine/symmetry_check.hpp"
#include "kernel_common/kept_slots.hpp"
#include "kernel_common/threads.hpp"
#include "kernel_current/driver.hpp"
#include "kernel_fast/driver.hpp"
#include "kernel_legacy/driver.hpp"
#include "kernel_series/driver.hpp"
#include "kernel_series/series_tables.hpp"
#include "varnholt/interrupt.hpp"

namespace varnholt::engine {

namespace {

using Wide = __int128;

// The error varnholt:propagate:NAME with its message.
__attribute__((format(printf, 3, 4))) bool refuse(CallError& err, const char* name,
                                                  const char* format, ...) {
  char id[sizeof err.id];
  std::snprintf(id, sizeof id, "varnholt:propagate:%s", name);
  va_list args;
  va_start(args, format);
  vfail(err, id, format, args);
  va_end(args);
  return false;
}

// n^j and C(n+j-1, j), exact up to kBeyond and saturated there: beyond every extent an array can
// have and every byte count a machine holds (N5 < 2^30, so n^12 alone would overflow 128 bits).
constexpr Wide kBeyond = Wide{1} << 100;
Wide full_columns(std::int64_t n, int j) {
  Wide p = 1;
  for (int i = 0; i < j; ++i)
    p = p > kBeyond / (n > 0 ? n : 1) ? kBeyond : p * n;
  return p;
}
Wide packed_columns(std::int64_t n, int j) {
  Wide c = 1;
  for (int i = 1; i <= j; ++i) {
    if (c > kBeyond / (n + i)) return kBeyond;
    c = c * (n + i - 1) / i;
  }
  return c;
}

enum class Fit { none, full, packed };

// How an array of order j with R rows over n variables is stored, judged by its extents.
Fit fit_of(const ArrayView& a, std::int64_t R, std::int64_t n, int j) {
  const int d = effective_ndims(a);
  if (extent(a, 0) != R) return Fit::none;
  if (d == 2 && extent(a, 1) == full_columns(n, j)) return Fit::full;
  if (d == 2 && extent(a, 1) == packed_columns(n, j)) return Fit::packed;
  if (d != j + 1) return Fit::none;
  for (int i = 1; i <= j; ++i)
    if (extent(a, i) != n) return Fit::none;
  return Fit::full;
}

// F{j} or G{j} in the host's notation.
Ref array_ref(Notation n, char name, int j) {
  const char list[2] = {name, '\0'};
  return cell_ref(n, list, j);
}

// The role of F{j} or G{j} in a message.
void role(char* out, std::size_t size, Notation n, char name, int j) {
  const char* whose = name == 'F' ? "the rows'" : "the map's";
  if (j == 1)
    std::snprintf(out, size, "%s (%s first derivatives)", array_ref(n, name, 1).text, whose);
  else
    std::snprintf(out, size, "%s (%s order-%d derivatives)", array_ref(n, name, j).text, whose, j);
}

// " Its transpose, [c, r], would fit: ..." when a matrix in the other orientation fits its role
// (F{1}, which sets the row count, with as many rows as a has columns); else "".
void transpose_hint(char* out, std::size_t size, Notation notation, char name, int j,
                    const ArrayView& a, std::int64_t R, std::int64_t n) {
  out[0] = '\0';
  if (effective_ndims(a) != 2) return;
  const std::int64_t swapped[2] = {extent(a, 1), extent(a, 0)};
  ArrayView t;
  t.ndims = 2;
  t.dims = swapped;
  const std::int64_t rows = name == 'F' && j == 1 ? swapped[0] : R;
  if (fit_of(t, rows, n, j) == Fit::none) return;
  std::snprintf(out, size, " Its transpose, %s, would fit: one row per %s.",
                shape_of_extents(notation, swapped, 2).text,
                name == 'F' ? "function" : "component of the map");
}

bool shape_error(CallError& err, Notation notation, char name, int j, const ArrayView& a,
                 std::int64_t R, std::int64_t n) {
  const bool python = notation == Notation::python;
  const char* open = python ? "(" : "[";
  const char* close = python ? ")" : "]";
  char who[128], expected[200];
  role(who, sizeof who, notation, name, j);
  if (j == 1) {
    const std::int64_t dims[2] = {R, n};
    std::snprintf(expected, sizeof expected, "%s", shape_of_extents(notation, dims, 2).text);
  } else {
    std::snprintf(expected, sizeof expected, "%s%lld, %s%s or %s%lld", open,
                  static_cast<long long>(R), decimal(full_columns(n, j)).text, close, open,
                  static_cast<long long>(R));
    for (int i = 0; i < j; ++i)
      std::snprintf(expected + std::strlen(expected), sizeof expected - std::strlen(expected),
                    ", %lld", static_cast<long long>(n));
    std::snprintf(expected + std::strlen(expected), sizeof expected - std::strlen(expected),
                  "%s (full) or %s%lld, %s%s (packed)", close, open, static_cast<long long>(R),
                  decimal(packed_columns(n, j)).text, close);
  }
  char hint[200];
  transpose_hint(hint, sizeof hint, notation, name, j, a, R, n);
  return refuse(err, "shape", "%s must be %s; it is %s.%s", who, expected,
                shape_text(notation, a).text, hint);
}

constexpr double kLargestCount = 9007199254740992.0;  // 2^53: every whole double below is exact

bool check_counts(const PropagateCall& c, CallError& err) {
  if (c.F_count < 1 || c.F_count > kMaxOrder || c.G_count != c.F_count)
    return refuse(err, "arrayCount",
                  "F and G must hold the same number of arrays, one to %d; F holds %d, G %d.",
                  kMaxOrder, c.F_count, c.G_count);
  return true;
}

// A view as the hosts' arrays always are: extents not negative, elements within the address
// range, data for every element. A C++ caller's view is taken at its word only after this, and
// then N5, the side of G{1}, stays below 2^30, so that N5^4 and every count below are exact.
bool check_view(const ArrayView& a, Notation notation, char name, int j, CallError& err) {
  const Ref who = array_ref(notation, name, j);
  if (a.ndims < 0 || (a.ndims > 0 && a.dims == nullptr))
    return refuse(err, "inputType", "%s has no extents: ndims %d, dims %s.", who.text, a.ndims,
                  a.dims == nullptr ? "null" : "given");
  std::int64_t count = 1;
  bool beyond = false, empty = false;
  for (int i = 0; i < a.ndims; ++i) {
    if (a.dims[i] < 0)
      return refuse(err, "shape", "%s has a negative extent: %lld in dimension %d.", who.text,
                    static_cast<long long>(a.dims[i]), i + 1);
    empty = empty || a.dims[i] == 0;
    beyond = beyond || __builtin_mul_overflow(count, a.dims[i], &count) || count > INT64_MAX / 8;
  }
  if (empty) return true;  // no element, whatever the other extents
  if (beyond)
    return refuse(err, "shape", "%s has more elements than an address range holds.", who.text);
  if (a.data == nullptr)
    return refuse(err, "inputType", "%s has no data: a null pointer for %lld elements.", who.text,
                  static_cast<long long>(count));
  return true;
}

bool check_shapes(const PropagateCall& c, PropagatePlan& p, CallError& err) {
  for (int j = 1; j <= c.F_count; ++j)
    if (!check_view(c.F[j - 1], c.notation, 'F', j, err) ||
        !check_view(c.G[j - 1], c.notation, 'G', j, err))
      return false;
  const ArrayView& G1 = c.G[0];
  p.N5 = extent(G1, 0);
  if (effective_ndims(G1) != 2 || extent(G1, 1) != p.N5)
    return refuse(err, "shape", "%s (the map's first derivatives) must be square, %s; it is %s.",
                  array_ref(c.notation, 'G', 1).text,
                  c.notation == Notation::python ? "(N5, N5)" : "[N5, N5]",
                  shape_text(c.notation, G1).text);
  p.N4 = extent(c.F[0], 0);
  for (int side = 0; side < 2; ++side) {
    const char name = side == 0 ? 'F' : 'G';
    const ArrayView* arrays = side == 0 ? c.F : c.G;
    const std::int64_t R = side == 0 ? p.N4 : p.N5;
    bool* packed = side == 0 ? p.F_packed : p.G_packed;
    for (int j = 1; j <= c.F_count; ++j) {
      const Fit fit = fit_of(arrays[j - 1], R, p.N5, j);
      if (fit == Fit::none) return shape_error(err, c.notation, name, j, arrays[j - 1], R, p.N5);
      packed[j] = j >= 2 && fit == Fit::packed;
    }
  }
  return true;
}

// Entry m of Keep; integers beyond 2^53 stay beyond it.
double kept_step(const PropagateCall& c, std::int64_t m) {
  return c.keep_counts != nullptr ? static_cast<double>(c.keep_counts[m]) : c.keep[m];
}

bool check_steps_and_keep(const PropagateCall& c, PropagatePlan& p, CallError& err) {
  if (!whole(c.steps, 0, kLargestCount))
    return refuse(err, "steps", "steps must be %s; it is %g.", kStepsArgument.expects, c.steps);
  p.steps = static_cast<std::int64_t>(c.steps);
  if (!c.keep_given) {
    p.slots = 1;
    p.runs = p.steps;
    return true;
  }
  p.slots = c.keep_count;
  p.runs = 0;
  for (std::int64_t m = 0; m < c.keep_count; ++m) {
    const double v = kept_step(c, m);
    if (!whole(v, 0, c.steps))
      return refuse(err, "keep", "%s must be a whole number from 0 to steps (%lld); it is %g.",
                    element_ref(c.notation, "Keep", m + 1).text, static_cast<long long>(p.steps),
                    v);
    p.runs = std::max(p.runs, static_cast<std::int64_t>(v));
  }
  return true;
}

bool check_order_and_outputs(const PropagateCall& c, PropagatePlan& p, CallError& err) {
  const int order = c.order == 0 ? c.F_count : c.order;
  if (order < 1 || order > c.F_count)
    return refuse(err, "order",
                  "%s must be a whole number from 1 to %d (the arrays given); it is %d.",
                  name_in(c.notation, "Order").text, c.F_count, c.order);
  if (c.outputs < 1)
    return refuse(err, "nOutput", "At least one output; %d requested.", c.outputs);
  if (c.outputs > order)
    return refuse(err, "nOutput", "Order %d gives at most %d outputs; %d requested.", order, order,
                  c.outputs);
  p.order = std::max(c.outputs, 1);
  return true;
}

static_assert(sizeof(PropagateResult::D) / sizeof(PropagateResult::D[0]) == kMaxOrder,
              "one result array per order");

const char* method_name(Method m) {
  return m == Method::fast      ? "fast"
         : m == Method::current ? "current"
         : m == Method::legacy  ? "legacy"
                                : "series";
}

// The method that runs: automatic is fast up to order four and series above; the fast and exact
// methods compute orders one to four.
bool choose_method(const PropagateCall& c, PropagatePlan& p, CallError& err) {
  p.method = c.method != Method::automatic           ? c.method
             : p.order <= kThirteenInputMaxOrder ? Method::fast
                                                 : Method::series;
  if (p.order <= kThirteenInputMaxOrder || p.method == Method::series) return true;
  return refuse(err, "order",
                "The %s method computes orders 1 to %d; %d outputs ask for order %d (the series "
                "method computes every order up to %d).",
                method_name(p.method), kThirteenInputMaxOrder, p.order, p.order, kMaxOrder);
}

// The bytes of D1..D_order in the packed layout.
Wide packed_output_bytes(const PropagatePlan& p) {
  Wide bytes = 0;
  for (int j = 1; j <= p.order; ++j)
    bytes += Wide{8} * p.N4 * p.slots * packed_columns(p.N5, j);
  return bytes;
}

// The series method's tables and blocks beside the outputs: their monomials must have 32-bit
// indices, and the whole must fit the machine's memory with the outputs. Without a count named,
// the threads are the kernel's choice, fewer where each one's block would not fit.
bool plan_series_workspace(const PropagateCall& c, PropagatePlan& p, Wide output_bytes,
                           CallError& err) {
  if (p.runs == 0 || p.N4 == 0 || p.N5 == 0) return true;
  const double monomials = static_cast<double>(series::series_monomials(p.N5, p.order));
  const bool named = c.threads > 0;
  int threads = compute::call_threads(named_threads(c.threads), [&](int most) {
    return series::chosen_threads(p.N4, p.N5, p.order, p.runs, most);
  });
  const auto fits = [&](int t) {
    const double work = series::workspace_bytes(p.N5, p.order, t);
    return monomials < 2147483648.0 && work < 9e18 && system::fits_in_memory(output_bytes + Wide(work));
  };
  while (!named && threads > 1 && !fits(threads))
    threads = threads / 2;
  p.series_threads = threads;
  if (fits(threads)) return true;
  const double work = series::workspace_bytes(p.N5, p.order, threads);
  return refuse(err, "outOfMemory",
                "Not enough memory for the series method at order %d with N5 = %lld: its tables "
                "and workspace take %.3g bytes beside the outputs' %s, more than the %s bytes of "
                "memory and swap available.",
                p.order, static_cast<long long>(p.N5), work, decimal(output_bytes).text,
                decimal(system::machine_memory_bytes()).text);
}

// Extents of D1..D_order; their byte counts must fit a signed 64-bit size, and all of them
// together the machine's memory.
bool plan_outputs(const PropagateCall& c, PropagatePlan& p, CallError& err) {
  Wide bytes = 0;
  for (int j = 1; j <= p.order; ++j) {
    const Wide columns =
        c.layout == Layout::packed ? packed_columns(p.N5, j) : full_columns(p.N5, j);
    // Every partial product of the extents must fit, as the hosts require even of an empty
    // array; rows times slots is exact here, and columns stays below 2^120.
    const Wide rows_and_slots = Wide{p.N4} * p.slots;
    if (rows_and_slots > Wide{INT64_MAX} ||
        (columns > 0 && rows_and_slots > Wide{INT64_MAX} / 8 / columns))
      return refuse(
          err, "outOfMemory", "Not enough memory for D%d: %lld rows, %lld slots, %s columns.", j,
          static_cast<long long>(p.N4), static_cast<long long>(p.slots), decimal(columns).text);
    p.out_count[j] = static_cast<std::int64_t>(rows_and_slots * columns);
    bytes += Wide{8} * p.out_count[j];
    std::int64_t* d = p.out_dims[j];
    d[0] = p.N4;
    d[1] = p.slots;
    if (c.layout == Layout::packed) {
      d[2] = static_cast<std::int64_t>(columns);
      p.out_ndims[j] = 3;
    } else {
      for (int i = 0; i < j; ++i)
        d[2 + i] = p.N5;
      p.out_ndims[j] = j + 2;
    }
  }
  if (!system::fits_in_memory(bytes)) {
    const std::int64_t memory = system::machine_memory_bytes();
    char outputs[16] = "D1", packed[160] = "";
    if (p.order > 1) std::snprintf(outputs, sizeof outputs, "D1..D%d", p.order);
    if (c.layout == Layout::full && p.order >= 2)
      std::snprintf(packed, sizeof packed,
                    " In the packed layout ('Layout', 'packed': one column per sorted index "
                    "tuple) they take %s bytes.",
                    decimal(packed_output_bytes(p)).text);
    return refuse(err, "outOfMemory",
                  "Not enough memory for the outputs: %s take %s bytes, more than the %s bytes of "
                  "memory and swap available.%s",
                  outputs, decimal(bytes).text, decimal(memory).text, packed);
  }
  return p.method != Method::series || plan_series_workspace(c, p, bytes, err);
}

// A call whose method or layout is none of the named ones (a C++ caller's cast) is refused.
bool check_named_choices(const PropagateCall& c, CallError& err) {
  const int layout = static_cast<int>(c.layout), method = static_cast<int>(c.method);
  if (c.layout != Layout::full && c.layout != Layout::packed)
    return refuse(err, "optionValue", "Layout must be full or packed; it is %d.", layout);
  if (c.method != Method::fast && c.method != Method::current && c.method != Method::legacy &&
      c.method != Method::series && c.method != Method::automatic)
    return refuse(err, "optionValue", "Method must be fast, current, legacy or series; it is %d.",
                  method);
  if ((c.method == Method::current || c.method == Method::legacy) && c.threads > 1)
    return refuse(err, "optionValue",
                  "%s is %d, but the %s method runs on one thread; only the fast and series "
                  "methods take more.",
                  name_in(c.notation, "Threads").text, c.threads, method_name(c.method));
  return true;
}

// The arrays of orders 2 up to the call's order (whatever the outputs asked for), where they
// are held in full: symmetric in their trailing indices (the last check: it reads every
// element).
bool check_symmetry(const PropagateCall& c, const PropagatePlan& p, CallError& err) {
  if (!c.check_symmetry) return true;
  const int order = c.order == 0 ? c.F_count : c.order;
  for (int side = 0; side < 2; ++side)
    for (int j = 2; j <= order; ++j) {
      const char name = side == 0 ? 'F' : 'G';
      const bool packed = side == 0 ? p.F_packed[j] : p.G_packed[j];
      const ArrayView& a = side == 0 ? c.F[j - 1] : c.G[j - 1];
      if (!packed && !check_symmetric("propagate", array_ref(c.notation, name, j).text, a,
                                      side == 0 ? p.N4 : p.N5, p.N5, j, c.notation, err))
        return false;
    }
  return true;
}

// ---- runs ----

// The exact methods run all steps in one call of their kernel when the slots of all steps take
// at most this many bytes ("tmp.txt" touched once, as by the thirteen-input call), and one call
// per step with two states otherwise, so that memory stays one step's state whatever the step
// count, and progress is reported step by step. Either way every step reads only the state after
// the previous one: the slots have the same bits. Only small models take the one call, where a
// step costs little more than a call.
constexpr std::int64_t kOneCallBytes = std::int64_t{1} << 20;

std::vector<std::int64_t> keep_of(const PropagateCall& c, const PropagatePlan& p) {
  if (!c.keep_given) return {p.steps};
  std::vector<std::int64_t> keep(static_cast<std::size_t>(p.slots));
  for (std::int64_t m = 0; m < p.slots; ++m)
    keep[m] = static_cast<std::int64_t>(kept_step(c, m));
  return keep;
}

// Slot m of Dk from an order-k array held in layout `packed`, its columns `from` doubles apart,
// converted to the output's layout.
void store_slot(int k, const double* src, std::int64_t from, bool packed, std::int64_t rows,
                std::int64_t n, std::int64_t slots, std::int64_t m, bool out_packed, double* out) {
  double* const slot = out + m * rows;
  const std::int64_t to = rows * slots;
  if (k == 1 || packed == out_packed) {
    const Wide columns = packed ? packed_columns(n, k) : full_columns(n, k);
    copy_columns(src, from, rows, static_cast<std::int64_t>(columns), slot, to);
  } else if (packed) {
    unpack_columns(src, from, rows, n, k, slot, to);
  } else {
    pack_columns(src, from, rows, n, k, slot, to);
  }
}

// An order-k array [rows, n^k] from its packed form.
std::vector<double> unpacked(const double* P, std::int64_t rows, std::int64_t n, int k) {
  std::vector<double> A(static_cast<std::size_t>(rows * full_columns(n, k)));
  unpack_columns(P, rows, rows, n, k, A.data(), rows);
  return A;
}

// The call's problem, built once: the given arrays in their layouts, the outputs, the steps each
// slot keeps, and the call's context (the instruction set, the threads that run, the progress
// report, the interrupt poll), resolved here for every kernel the call runs.
PropagationProblem call_problem(const PropagateCall& c, const PropagatePlan& p,
                                const std::vector<std::int64_t>& keep,
                                double* const D[kMaxOrder + 1]) {
  PropagationProblem q;
  q.frame = CallFrame{p.N4, p.N5, p.slots, 0, p.order};
  for (int k = 1; k <= p.order; ++k) {
    q.in[k - 1] = c.F[k - 1].data;
    q.in_packed[k - 1] = p.F_packed[k];
    q.transition[k - 1] = c.G[k - 1].data;
    q.transition_packed[k - 1] = p.G_packed[k];
    q.out[k - 1] = D[k];
  }
  q.out_packed = c.layout == Layout::packed;
  q.keep = keep.data();
  q.runs = p.runs;
  q.options = default_options();
  q.context = call_context(q.options.isa, 1, c.progress, c.progress_context);
  // None named: the fast kernel's choice for the call, the series method's as its workspace
  // was planned.
  if (p.method == Method::fast)
    q.context.threads = fast::threads_for(q.frame, p.runs, q.context, named_threads(c.threads));
  else if (p.method == Method::series)
    q.context.threads = p.series_threads;
  return q;
}

// The kept slots of the given arrays (keep[m] == 0), which no step writes.
void store_given_slots(const PropagationProblem& q) {
  const CallFrame& f = q.frame;
  for (std::int64_t m = 0; m < f.slots; ++m)
    if (q.keep[m] == 0)
      for (int k = 1; k <= f.order; ++k)
        store_slot(k, q.in[k - 1], f.N4, q.in_packed[k - 1], f.N4, f.N5, f.slots, m,
                   q.out_packed, q.out[k - 1]);
}

// The exact kernels run the thirteen-input form: the given arrays in full layout, then calls of
// several steps each, whose slots are stored into the kept ones.
void run_exact(void (*kernel)(const PropagationProblem&), const PropagationProblem& q) {
  const std::int64_t N4 = q.frame.N4, n = q.frame.N5;
  const int order = q.frame.order;
  std::vector<double> given[2 * kMaxOrder];
  const double* in[kMaxOrder] = {};
  PropagationProblem step;
  for (int k = 1; k <= order; ++k) {
    in[k - 1] = q.in[k - 1];
    if (q.in_packed[k - 1]) {
      given[k - 1] = unpacked(in[k - 1], N4, n, k);
      in[k - 1] = given[k - 1].data();
    }
    step.transition[k - 1] = q.transition[k - 1];
    if (q.transition_packed[k - 1]) {
      given[kMaxOrder + k - 1] = unpacked(q.transition[k - 1], n, n, k);
      step.transition[k - 1] = given[kMaxOrder + k - 1].data();
    }
  }
  Wide all_steps = 0;
  for (int k = 1; k <= order; ++k)
    all_steps += Wide{8} * N4 * q.runs * full_columns(n, k);
  const std::int64_t per_call = all_steps <= kOneCallBytes ? q.runs : 1;
  // The slots of one call; with a call per step two of them, swapped every step (the first step
  // reads the given arrays).
  const int buffers = per_call == 1 && q.runs > 1 ? 2 : 1;
  std::vector<double> state[2][kMaxOrder];
  for (int k = 1; k <= order; ++k)
    for (int s = 0; s < buffers; ++s)
      state[s][k - 1].assign(static_cast<std::size_t>(N4 * per_call * full_columns(n, k)), 0.0);
  const KeptSlots kept = kept_slots(q.keep, q.frame.slots);
  std::size_t next_kept = kept.first;

  // Each kernel call runs per_call steps from the state in `in`, one slot per step.
  step.frame = CallFrame{N4, n, per_call, 0, order};
  step.options = q.options;
  step.context = q.context;
  for (std::int64_t done = 0, call = 0; done < q.runs; done += per_call, ++call) {
    q.context.poll_interrupt();
    for (int k = 1; k <= order; ++k) {
      step.in[k - 1] = in[k - 1];
      step.out[k - 1] = state[call % buffers][k - 1].data();
    }
    kernel(step);
    for (; next_kept < kept.slot.size() && q.keep[kept.slot[next_kept]] <= done + per_call;
         ++next_kept) {
      const std::int64_t m = kept.slot[next_kept], v = q.keep[m] - done - 1;
      for (int k = 1; k <= order; ++k)
        store_slot(k, step.out[k - 1] + v * N4, N4 * per_call, false, N4, n, q.frame.slots, m,
                   q.out_packed, q.out[k - 1]);
    }
    for (int k = 1; k <= order; ++k)
      in[k - 1] = step.out[k - 1];
    q.context.report(static_cast<double>(done + per_call), static_cast<double>(q.runs));
  }
}

}  // namespace

bool read_steps(const HostValue& v, Notation n, PropagateCall& c, CallError& err) {
  c.steps = v.scalar;
  if (!v.real_double)
    return refuse(err, "steps", "steps must be one real whole number from 0 to 2^53, a %s; it is %s.",
                  n == Notation::python ? "number" : "double", v.what);
  if (std::isnan(c.steps))
    return refuse(err, "steps", "steps must be one real whole number from 0 to 2^53.");
  return true;
}

void set_options(const OptionValue v[], PropagateCall& c) {
  c.order = static_cast<int>(v[kOrder].number);
  if (v[kKeep].given) {
    const ArrayView& keep = v[kKeep].array;
    c.keep = keep.data;
    c.keep_count = 1;
    for (int i = 0; i < keep.ndims; ++i)
      c.keep_count *= keep.dims[i];
    c.keep_given = true;
  }
  c.layout = v[kLayout].choice == 1 ? Layout::packed : Layout::full;
  // The Method words' order: auto, fast, series, current, legacy.
  constexpr Method kMethods[] = {Method::automatic, Method::fast, Method::series, Method::current,
                                 Method::legacy};
  c.method = kMethods[v[kMethod].choice];
  c.threads = static_cast<int>(v[kThreads].number);
  c.check_symmetry = v[kPropagateSymmetry].choice != 0;
}

bool plan_propagate(const PropagateCall& c, PropagatePlan& p, CallError& err) {
  p = PropagatePlan{};
  return check_counts(c, err) && check_shapes(c, p, err) && check_steps_and_keep(c, p, err) &&
         check_named_choices(c, err) && check_order_and_outputs(c, p, err) &&
         choose_method(c, p, err) && plan_outputs(c, p, err) && check_symmetry(c, p, err);
}

void run_propagate(const PropagateCall& c, const PropagatePlan& p, double* const D[kMaxOrder + 1]) {
  const std::vector<std::int64_t> keep = keep_of(c, p);
  if (p.N4 == 0 || p.N5 == 0) return;
  const PropagationProblem q = call_problem(c, p, keep, D);
  store_given_slots(q);
  if (q.runs == 0) return;
  if (p.method == Method::fast)
    fast::run(q);
  else if (p.method == Method::series)
    series::run(q);
  else
    run_exact(p.method == Method::current ? &current::run : &legacy::run, q);
}

}  // namespace varnholt::engine

namespace varnholt {

PropagateResult propagate(const std::vector<ArrayView>& F, const std::vector<ArrayView>& G,
                          std::int64_t steps, const PropagateOptions& options, int outputs) {
  using namespace engine;
  const Notation notation = Notation::octave;
  // The typed options go through the description as every host's values do; only Order can
  // be out of its range there (Threads reads every whole number, Keep is checked with steps).
  CallError err;
  if (options.order != 0) {
    HostValue order;
    order.given = order.real_double = true;
    order.scalar = options.order;
    OptionValue read;
    if (!read_value("propagate", kPropagateDescription.options[kOrder], order, notation, read, err))
      throw Error(err.id, err.text);
  }
  PropagateCall c;
  c.F = F.data();
  c.F_count = static_cast<int>(std::min<std::size_t>(F.size(), INT32_MAX));
  c.G = G.data();
  c.G_count = static_cast<int>(std::min<std::size_t>(G.size(), INT32_MAX));
  c.steps = static_cast<double>(steps);
  c.keep_counts = options.keep.data();
  c.keep_count = static_cast<std::int64_t>(options.keep.size());
  c.keep_given = options.keep_given || !options.keep.empty();
  c.order = options.order;
  c.layout = options.layout;
  c.method = options.method;
  c.threads = options.threads;
  const int order = options.order > 0 ? options.order : c.F_count;
  c.outputs = outputs == 0 ? std::max(order, 1) : outputs;
  c.progress = options.progress;
  c.progress_context = options.progress_context;
  c.check_symmetry = options.check_symmetry;
  c.notation = notation;

  PropagatePlan p;
  if (!plan_propagate(c, p, err)) throw Error(err.id, err.text);
  PropagateResult r;
  double* D[kMaxOrder + 1] = {};
  for (int k = 1; k <= p.order; ++k) {
    r.D[k - 1].resize(static_cast<std::size_t>(p.out_count[k]));
    r.dims[k - 1].assign(p.out_dims[k], p.out_dims[k] + p.out_ndims[k]);
    D[k] = r.D[k - 1].data();
  }
  run_propagate(c, p, D);
  return r;
}

}  // namespace varnholt

// varnholt_taylor(D, H, Name, Value, ...) and [mean, spread] = varnholt_moments(D, Sigma, ...):
// the counts, the cell D and the arrays read into views (no copy), the options, the engine's
// plan, the outputs, the run. The plan checks everything before an output exists; its errors
// and running out of memory are thrown as HostError (gateway/host_error.hpp).
#include "gateway/answers_entry.hpp"

#include <new>
#include <vector>

#include "engine/derivative_arrays.hpp"
#include "engine/moments.hpp"
#include "engine/taylor.hpp"
#include "gateway/entry_support.hpp"

namespace varnholt::gateway {

namespace {

// Runs body (plan, outputs, run); an error of the plan or memory the run cannot have becomes the
// function's error.
template <class Body>
void answer_or_raise(const char* function, const Body& body) {
  CallError e;
  try {
    body();
  } catch (const PropagateError& x) {
    std::snprintf(e.id, sizeof e.id, "%s", x.id().c_str());
    std::snprintf(e.text, sizeof e.text, "%s", x.what());
    raise(e);
  } catch (const std::bad_alloc&) {
    std::snprintf(e.id, sizeof e.id, "varnholt:%s:outOfMemory", function);
    std::snprintf(e.text, sizeof e.text, "Not enough memory for the workspace of this call.");
    raise(e);
  }
}

struct Names {
  const char* function;  // taylor, moments
  const char* list;      // the option names, for messages
};

// Input i (zero-based) as an option name, with a value after it.
void option_at(const Names& f, std::int64_t nrhs, MxArray* const* prhs, std::int64_t i,
               char* name, std::int64_t size) {
  char id[64];
  std::snprintf(id, sizeof id, "varnholt:%s:option", f.function);
  if (text_of(&prhs[i], name, size) != Text::ok)
    raise(id, "Input %lld must be an option name: %s.", static_cast<long long>(i + 1), f.list);
  if (i + 1 >= nrhs) raise(id, "Option '%s' has no value.", name);
}

[[noreturn]] void unknown_option(const Names& f, const char* name) {
  char id[64];
  std::snprintf(id, sizeof id, "varnholt:%s:option", f.function);
  raise(id, "Unknown option '%s'; the options are %s.", name, f.list);
}

// Order: a whole number from 1 to the answers' highest order.
int order_value(const Names& f, MxArray* const* value) {
  const double x = scalar(value);
  char id[64];
  std::snprintf(id, sizeof id, "varnholt:%s:optionValue", f.function);
  if (!whole(x, 1, engine::kAnswersMaxOrder))
    raise(id, "Order must be a whole number from 1 to %d.", engine::kAnswersMaxOrder);
  return static_cast<int>(x);
}

// Order or Threads, the options both functions take; false for another name.
bool shared_option(const Names& f, const char* name, MxArray* const* value, int& order,
                   int& threads) {
  if (is(name, "Order"))
    order = order_value(f, value);
  else if (is(name, "Threads"))
    threads = read_threads(value, f.function);
  else
    return false;
  return true;
}

// The cell D (input 1), after the input and output counts.
int read_inputs(const Names& f, std::int64_t nlhs, std::int64_t most_outputs, std::int64_t nrhs,
                MxArray* const* prhs, const char* call, ArrayView D[engine::kAnswersMaxOrder]) {
  char id[64];
  std::snprintf(id, sizeof id, "varnholt:%s:nInput", f.function);
  if (nrhs < 2 || nrhs % 2 != 0) raise(id, "Call as %s: two inputs and pairs.", call);
  std::snprintf(id, sizeof id, "varnholt:%s:nOutput", f.function);
  if (nlhs > most_outputs)
    raise(id, "At most %lld output%s.", static_cast<long long>(most_outputs),
          most_outputs == 1 ? "" : "s");
  return read_cell(&prhs[0], 'D', D, engine::kAnswersMaxOrder, f.function);
}

// The second input, a real double array named `role`.
ArrayView array_at(const Names& f, MxArray* const* a, const char* role) {
  char id[64];
  std::snprintf(id, sizeof id, "varnholt:%s:inputType", f.function);
  if (!real_double(a)) raise(id, "%s must be a real double array.", role);
  return view_of(a);
}

}  // namespace

// Y = varnholt_taylor(D, H, 'Value', f0, 'Order', k, 'Threads', n)
void taylor_mexfunction(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs,
                        MxArray* const* prhs) {
  const Names f{"taylor", "Value, Order, Threads"};
  ArrayView D[engine::kAnswersMaxOrder];
  const int count =
      read_inputs(f, nlhs, 1, nrhs, prhs, "Y = varnholt_taylor(D, H, Name, Value, ...)", D);
  const ArrayView H = array_at(f, &prhs[1], "H");
  TaylorOptions o;
  ArrayView value;
  for (std::int64_t i = 2; i < nrhs; i += 2) {
    char name[16];
    option_at(f, nrhs, prhs, i, name, sizeof name);
    MxArray* const* v = &prhs[i + 1];
    if (is(name, "Value")) {
      value = array_at(f, v, "Value");
      o.value = &value;
    } else if (!shared_option(f, name, v, o.order, o.threads)) {
      unknown_option(f, name);
    }
  }
  answer_or_raise(f.function, [&] {
    const engine::TaylorPlan p = engine::plan_taylor(D, count, H, o);
    MxArray* Y = create(3, p.dims);
    engine::run_taylor(p, MXGETPR(&Y));
    plhs[0] = Y;
  });
}

// [mean, spread] = varnholt_moments(D, Sigma, 'Output', 'covariance' | 'variance', 'Order', k,
// 'Threads', n)
void moments_mexfunction(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs,
                         MxArray* const* prhs) {
  const Names f{"moments", "Output, Order, Threads"};
  ArrayView D[engine::kAnswersMaxOrder];
  const int count = read_inputs(f, nlhs, 2, nrhs, prhs,
                                "[mean, cov] = varnholt_moments(D, Sigma, Name, Value, ...)", D);
  const ArrayView Sigma = array_at(f, &prhs[1], "Sigma");
  MomentsOptions o;
  for (std::int64_t i = 2; i < nrhs; i += 2) {
    char name[16], word[16];
    option_at(f, nrhs, prhs, i, name, sizeof name);
    MxArray* const* v = &prhs[i + 1];
    if (is(name, "Output")) {
      if (text_of(v, word, sizeof word) != Text::ok ||
          !(is(word, "covariance") || is(word, "variance")))
        raise("varnholt:moments:optionValue", "Output must be 'covariance' or 'variance'.");
      o.output = is(word, "variance") ? MomentOutput::variance : MomentOutput::covariance;
    } else if (!shared_option(f, name, v, o.order, o.threads)) {
      unknown_option(f, name);
    }
  }
  // The mean alone needs no covariance: the variances, the cheaper spread, are computed and
  // dropped.
  if (nlhs < 2) o.output = MomentOutput::variance;
  answer_or_raise(f.function, [&] {
    const engine::MomentsPlan p = engine::plan_moments(D, count, Sigma, o);
    MxArray* mean = create(2, p.mean_dims);
    MxArray* spread = nlhs >= 2 ? create(p.spread_ndims, p.spread_dims) : nullptr;
    std::vector<double> dropped(spread == nullptr ? static_cast<std::size_t>(p.spread_count) : 0);
    engine::run_moments(p, MXGETPR(&mean), spread != nullptr ? MXGETPR(&spread) : dropped.data());
    plhs[0] = mean;
    if (spread != nullptr) plhs[1] = spread;
  });
}

}  // namespace varnholt::gateway

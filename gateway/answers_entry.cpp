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
  } catch (const Error& x) {
    std::snprintf(e.id, sizeof e.id, "%s", x.id().c_str());
    std::snprintf(e.text, sizeof e.text, "%s", x.what());
    raise(e);
  } catch (const std::bad_alloc&) {
    std::snprintf(e.id, sizeof e.id, "varnholt:%s:outOfMemory", function);
    std::snprintf(e.text, sizeof e.text, "Not enough memory for the workspace of this call.");
    raise(e);
  }
}

using engine::FunctionDescription;

// The cell D (input 1), after the input and output counts.
int read_inputs(const FunctionDescription& f, std::int64_t nlhs, std::int64_t most_outputs, std::int64_t nrhs,
                MxArray* const* prhs, const char* call, ArrayView D[kMaxOrder]) {
  char id[64];
  std::snprintf(id, sizeof id, "varnholt:%s:nInput", f.function);
  if (nrhs < 2 || nrhs % 2 != 0) raise(id, "Call as %s: two inputs and pairs.", call);
  std::snprintf(id, sizeof id, "varnholt:%s:nOutput", f.function);
  if (nlhs > most_outputs)
    raise(id, "At most %lld output%s.", static_cast<long long>(most_outputs),
          most_outputs == 1 ? "" : "s");
  return read_cell(&prhs[0], 'D', D, kMaxOrder, f.function);
}

}  // namespace

// Y = varnholt_taylor(D, H, 'Value', f0, 'Order', k, 'Threads', n, 'CheckSymmetry', flag)
void taylor_mexfunction(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs,
                        MxArray* const* prhs) {
  const FunctionDescription& f = engine::kTaylorDescription;
  ArrayView D[kMaxOrder];
  const int count = read_inputs(f, nlhs, 1, nrhs, prhs, f.call, D);
  const ArrayView H = array_argument(&prhs[1], "H", f.function);
  engine::OptionValue v[engine::kMostOptions];
  read_option_pairs(f, nrhs, prhs, 2, v);
  TaylorOptions o;
  ArrayView value;
  engine::set_options(v, value, o);
  answer_or_raise(f.function, [&] {
    const engine::TaylorPlan p = engine::plan_taylor(D, count, H, o);
    MxArray* Y = create(3, p.dims);
    engine::run_taylor(p, MXGETPR(&Y));
    plhs[0] = Y;
  });
}

// [mean, spread] = varnholt_moments(D, Sigma, 'Output', 'covariance' | 'variance', 'Order', k,
// 'Threads', n, 'CheckSymmetry', flag)
void moments_mexfunction(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs,
                         MxArray* const* prhs) {
  const FunctionDescription& f = engine::kMomentsDescription;
  ArrayView D[kMaxOrder];
  const int count = read_inputs(f, nlhs, 2, nrhs, prhs, f.call, D);
  const ArrayView Sigma = array_argument(&prhs[1], "Sigma", f.function);
  engine::OptionValue v[engine::kMostOptions];
  read_option_pairs(f, nrhs, prhs, 2, v);
  MomentsOptions o;
  engine::set_options(v, o);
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

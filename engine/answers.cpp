// The C++ interface of varnholt_taylor and varnholt_moments (include/varnholt/answers.hpp): the
// plans and runs of the engine into vectors of their own.
#include "varnholt/answers.hpp"

#include <algorithm>

#include "engine/moments.hpp"
#include "engine/taylor.hpp"

namespace varnholt {

namespace {

// The cap keeps the narrowing to int from wrapping: 2^32 + 1 views would otherwise count as one. A
// count of 1000 still lies beyond the kMaxOrder that read_derivative_arrays accepts.
int count_of(const std::vector<ArrayView>& D) {
  return static_cast<int>(std::min<std::size_t>(D.size(), 1000));
}

// count is taken as given, not recomputed from dims, so the two must agree.
AnswerArray array_of(const std::int64_t* dims, int ndims, std::int64_t count) {
  AnswerArray a;
  a.dims.assign(dims, dims + ndims);
  a.data.resize(static_cast<std::size_t>(count));
  return a;
}

}  // namespace

AnswerArray taylor(const std::vector<ArrayView>& D, const ArrayView& H,
                   const TaylorOptions& options) {
  // The plan comes first because it gives the extents and the count; run_taylor gets a bare
  // pointer, so Y must have its full size by then.
  const engine::TaylorPlan p = engine::plan_taylor(D.data(), count_of(D), H, options);
  AnswerArray Y = array_of(p.dims, 3, p.count);
  engine::run_taylor(p, Y.data.data());
  return Y;
}

MomentsResult moments(const std::vector<ArrayView>& D, const ArrayView& Sigma,
                      const MomentsOptions& options) {
  const engine::MomentsPlan p = engine::plan_moments(D.data(), count_of(D), Sigma, options);
  MomentsResult r;
  r.mean = array_of(p.mean_dims, 2, p.mean_count);
  r.spread = array_of(p.spread_dims, p.spread_ndims, p.spread_count);
  engine::run_moments(p, r.mean.data.data(), r.spread.data.data());
  return r;
}

}  // namespace varnholt

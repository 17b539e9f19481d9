// varnholt_NAME(D, X, Name, Value, ...) of every answer function (engine/answer_list.hpp): the
// counts, the cell D and the arrays read into views (no copy), the options, the engine's
// plan, the outputs, the run. The plan checks everything before an output exists; its errors
// and running out of memory are thrown as HostError (gateway/host_error.hpp).
#include "gateway/answers_entry.hpp"

#include <algorithm>
#include <new>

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
    raise(x);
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

// The outputs of a call, made as the host's arrays and handed over once the call has run.
struct Outputs final : engine::AnswerOutputs {
  MxArray* made[engine::kMostAnswerOutputs] = {};
  double* make(int i, int ndims, const std::int64_t* dims, std::int64_t) override {
    made[i] = create(ndims, dims);
    return MXGETPR(&made[i]);
  }
};

}  // namespace

// Y = varnholt_taylor(D, H, 'Value', f0, 'Order', k, 'Threads', n, 'CheckSymmetry', flag),
// [mean, spread] = varnholt_moments(D, Sigma, 'Output', 'covariance' | 'variance', ...), ...
void answer_mexfunction(const engine::AnswerFunction& answer, std::int64_t nlhs, MxArray** plhs,
                        std::int64_t nrhs, MxArray* const* prhs) {
  const FunctionDescription& f = answer.description;
  ArrayView D[kMaxOrder];
  const int count = read_inputs(f, nlhs, answer.most_outputs, nrhs, prhs, f.call, D);
  const ArrayView X = array_argument(&prhs[1], answer.input, f.function);
  engine::OptionValue v[engine::kMostOptions];
  read_option_pairs(f, nrhs, prhs, 2, v);
  engine::AnswerCall call;
  call.D = D;
  call.count = count;
  call.X = X;
  call.options = v;
  call.outputs = static_cast<int>(std::max<std::int64_t>(nlhs, 1));
  answer_or_raise(f.function, [&] {
    Outputs out;
    answer.run(call, out);
    for (int i = 0; i < call.outputs; ++i) plhs[i] = out.made[i];
  });
}

}  // namespace varnholt::gateway

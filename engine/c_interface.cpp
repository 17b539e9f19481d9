// The plain C interface (include/varnholt/varnholt.h) over the C++ interface of the calls by
// name, and over the engine's answer functions (engine/answer_function.hpp), reached by their
// name, with the options read against their descriptions: handles that own C++ values, and
// every exception turned into a status with an error.
#include <algorithm>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "engine/answer_function.hpp"
#include "kernel_common/threads.hpp"
#include "varnholt/interrupt.hpp"
#include "varnholt/max_order.hpp"
#include "varnholt/propagate.hpp"
#include "varnholt/varnholt.h"

// Made by fail() and owned by the caller until varnholt_error_free; the strings the accessors
// return live inside it.
struct varnholt_error {
  std::string id, message;
};

// An option of the answer functions as the setters were given it, read against each function's
// description (engine/answer_function.hpp) by its name there.
struct GivenOption {
  // The pointer is kept, not the characters: the setters pass string literals, which outlive any
  // options.
  const char* name;  // "Order", "CheckSymmetry"
  varnholt::engine::HostValue value;
  // Tells a null text, which leaves value.text unset, from an empty one.
  bool has_text;
  std::string text;  // of a choice: value.text, once read
};

// Holds two records of the same settings: propagate for varnholt_propagate, answers for the answer
// functions. A setting that both kinds of call use (order, threads, symmetry check) must be
// written to both, or the two would disagree.
struct varnholt_options {
  varnholt::PropagateOptions propagate;
  // Read by varnholt_propagate; varnholt_answer asks for the function's most outputs instead.
  int outputs = 0;
  std::vector<GivenOption> answers;
  int (*interrupt)(void*) = nullptr;
  void* interrupt_context = nullptr;
};

// Owns its arrays, so the pointers from varnholt_result_data and varnholt_result_dims hold until
// varnholt_result_free.
struct varnholt_result {
  struct Array {
    std::vector<double> data;
    std::vector<std::int64_t> dims;
  };
  std::vector<Array> arrays;
};

namespace {

// A name that is none of an option's words maps to a value past its last one, which the engine
// refuses with its own identifier and message.
template <class Enum>
Enum named(const char* name, std::initializer_list<const char*> words) {
  // The position in the list is the enum's value, so the words must stand in the enum's order.
  // With {"full", "packed"}, "packed" gives 1, and an unknown or null name gives 2.
  int i = 0;
  for (const char* w : words) {
    if (name != nullptr && std::strcmp(name, w) == 0) return static_cast<Enum>(i);
    ++i;
  }
  return static_cast<Enum>(i);
}

// The host's interrupt routine of the call on this thread, polled through the engine's hook.
struct Interrupted {};
// One pair per thread, so calls running on different threads each poll their own routine.
thread_local int (*t_interrupt)(void*) = nullptr;
thread_local void* t_interrupt_context = nullptr;
void poll_host() {
  // A nonzero return asks for the call to stop; the exception unwinds to guarded(), which reports
  // VARNHOLT_INTERRUPTED.
  if (t_interrupt != nullptr && t_interrupt(t_interrupt_context) != 0) throw Interrupted{};
}

varnholt_status fail(varnholt_error** error, varnholt_status status, std::string id,
                     std::string message) {
  // nothrow, so that a failed allocation here leaves *error null and the status still reaches the
  // caller.
  if (error != nullptr)
    *error = new (std::nothrow) varnholt_error{std::move(id), std::move(message)};
  return status;
}

// The options' interrupt routine, installed on this thread for the length of a call.
class InterruptScope {
 public:
  // Saves the thread's previous routine and hook, so that a call made from inside another call
  // puts the outer one's back when it ends. Without a routine in the options, the current hook and
  // routine stay in force.
  explicit InterruptScope(const varnholt_options* o)
      : saved_(t_interrupt), saved_context_(t_interrupt_context),
        installed_(o != nullptr && o->interrupt != nullptr),
        saved_poll_(installed_ ? varnholt::set_interrupt_poll(poll_host) : nullptr) {
    if (!installed_) return;
    t_interrupt = o->interrupt;
    t_interrupt_context = o->interrupt_context;
  }
  // Runs on a normal return and on an exception alike. The hook is put back only if the
  // constructor replaced it, since saved_poll_ is otherwise just a null placeholder.
  ~InterruptScope() {
    if (installed_) varnholt::set_interrupt_poll(saved_poll_);
    t_interrupt = saved_;
    t_interrupt_context = saved_context_;
  }
  // A copy would restore the saved values a second time, possibly in the middle of a later call.
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

 private:
  int (*saved_)(void*);
  void* saved_context_;
  // Must stay declared before saved_poll_: members are initialised in declaration order, and
  // saved_poll_'s initialiser reads it.
  bool installed_;
  varnholt::InterruptPoll saved_poll_;
};

// Runs body() as a status: every exception becomes one, with its identifier and message.
template <class Body>
varnholt_status guarded(const char* function, const varnholt_options* options,
                        varnholt_error** error, const Body& body) {
  // Cleared first, so that a null *error after the call goes with success. An error left there by
  // an earlier call is not freed, so the caller frees it before reusing the pointer.
  if (error != nullptr) *error = nullptr;
  // For "taylor" the prefix is "varnholt:taylor:", and an interrupt is reported as
  // "varnholt:taylor:interrupted".
  const std::string prefix = std::string("varnholt:") + function + ":";
  try {
    // Inside the try block, so the previous hook is back in place before a handler runs.
    const InterruptScope interrupt(options);
    body();
    return VARNHOLT_OK;
  } catch (const varnholt::Error& e) {
    return fail(error, VARNHOLT_BAD_CALL, e.id(), e.what());
  } catch (const Interrupted&) {
    return fail(error, VARNHOLT_INTERRUPTED, prefix + "interrupted", "The call was interrupted.");
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so this handler must come before the general one
    // to keep its own status.
    return fail(error, VARNHOLT_OUT_OF_MEMORY, prefix + "outOfMemory",
                "Not enough memory for the workspace of this call.");
  } catch (const std::exception& e) {
    return fail(error, VARNHOLT_FAILED, prefix + "failed", e.what());
  } catch (...) {
    // The callers are C code, which cannot take a C++ exception, so the remaining types end here
    // too.
    return fail(error, VARNHOLT_FAILED, prefix + "failed", "The call failed.");
  }
}

std::vector<varnholt::ArrayView> views(const varnholt_array* a, int count) {
  std::vector<varnholt::ArrayView> v;
  // A null list counts as empty whatever count says, and so does a count of zero or less.
  for (int i = 0; a != nullptr && i < count; ++i)
    v.push_back({a[i].data, a[i].dims, a[i].ndims});
  return v;
}

varnholt::ArrayView view(const varnholt_array* a) {
  return a == nullptr ? varnholt::ArrayView{} : varnholt::ArrayView{a->data, a->dims, a->ndims};
}

// Records the answers' option `name`; a value not given removes it.
void give(varnholt_options* o, const char* name, const varnholt::engine::HostValue& v,
          const char* text = nullptr) {
  std::vector<GivenOption>& a = o->answers;
  // The old entry goes first, so a name occurs at most once and the last setter call wins.
  a.erase(std::remove_if(a.begin(), a.end(),
                         [&](const GivenOption& g) { return std::strcmp(g.name, name) == 0; }),
          a.end());
  if (v.given) a.push_back({name, v, text != nullptr, text != nullptr ? text : ""});
}

// The answers' option `name` as the setters were given it, or not given.
varnholt::engine::HostValue given_option(const varnholt_options& o, const char* name) {
  // The text pointer is set here and not when the option is recorded: growing the vector moves its
  // strings, and a short string keeps its characters inside itself, so an earlier pointer could
  // dangle. The one returned holds until the options are changed or freed.
  for (const GivenOption& g : o.answers)
    if (std::strcmp(g.name, name) == 0) {
      varnholt::engine::HostValue v = g.value;
      if (g.has_text) v.text = g.text.c_str();
      return v;
    }
  return {};
}

// A number in the form the engine's option reader takes from a host: given, and a real double.
varnholt::engine::HostValue scalar_value(double x) {
  varnholt::engine::HostValue v;
  v.given = true;
  v.real_double = true;
  v.scalar = x;
  return v;
}

const varnholt_options& or_defaults(const varnholt_options* options) {
  // One constant set of defaults shared by the calls without options, so the reference returned
  // stays valid.
  static const varnholt_options defaults;
  return options != nullptr ? *options : defaults;
}

// Hands a result to the caller; a null `result` drops it.
void hand(varnholt_result** result, varnholt_result r) {
  // Both callers come here as their last step, so *result is written on success alone; after a
  // failure it still holds what the caller had put there.
  if (result != nullptr) *result = new varnholt_result(std::move(r));
}

void add(varnholt_result& r, std::vector<double> data, std::vector<std::int64_t> dims) {
  r.arrays.push_back({std::move(data), std::move(dims)});
}

// The outputs of an answer's call, made as the result's arrays.
struct ResultArrays final : varnholt::engine::AnswerOutputs {
  varnholt_result result;
  double* make(int i, int ndims, const std::int64_t* dims, std::int64_t count) override {
    const auto at = static_cast<std::size_t>(i);
    // Grows to fit index i, so outputs may be made in any order. The pointers handed out earlier
    // stay good when the list grows, because moving a vector keeps its element storage.
    if (result.arrays.size() <= at) result.arrays.resize(at + 1);
    result.arrays[at] = {std::vector<double>(static_cast<std::size_t>(count)),
                         std::vector<std::int64_t>(dims, dims + ndims)};
    return result.arrays[at].data.data();
  }
};

// "taylor and moments": the names of the answer functions.
std::string answer_names() {
  int count = 0;
  const varnholt::engine::AnswerFunction* const* a = varnholt::engine::answer_functions(count);
  std::string names;
  // The separator depends on the position: none before the first name, " and " before the last, a
  // comma otherwise. Three names would read "a, b and c".
  for (int i = 0; i < count; ++i)
    names += std::string(i == 0 ? "" : i == count - 1 ? " and " : ", ") + a[i]->description.function;
  return names;
}

// The one bounds check behind the result accessors: a null result or an index out of range gives
// null here, which they turn into null or 0.
const varnholt_result::Array* array_of(const varnholt_result* r, int i) {
  if (r == nullptr || i < 0 || i >= static_cast<int>(r->arrays.size())) return nullptr;
  return &r->arrays[static_cast<std::size_t>(i)];
}

}  // namespace

extern "C" {

const char* varnholt_error_id(const varnholt_error* error) {
  return error != nullptr ? error->id.c_str() : "";
}
const char* varnholt_error_message(const varnholt_error* error) {
  return error != nullptr ? error->message.c_str() : "";
}
void varnholt_error_free(varnholt_error* error) {
  delete error;
}

// Null when the allocation fails. The setters ignore null options and the calls then run with the
// defaults.
varnholt_options* varnholt_options_new(void) {
  return new (std::nothrow) varnholt_options;
}
void varnholt_options_free(varnholt_options* options) {
  delete options;
}

// Order 0 stands for no order: it removes an "Order" recorded earlier for the answers, while the
// propagate options hold the 0 itself.
void varnholt_options_set_order(varnholt_options* o, int order) {
  if (o == nullptr) return;
  o->propagate.order = order;
  give(o, "Order", order != 0 ? scalar_value(order) : varnholt::engine::HostValue{});
}

// The count is resolved once by named_threads and both records get the same number. Unlike order,
// a 0 is recorded for the answers as a given value.
void varnholt_options_set_threads(varnholt_options* o, double threads) {
  if (o == nullptr) return;
  const int named = varnholt::named_threads(threads);
  o->propagate.threads = named;
  give(o, "Threads", scalar_value(named));
}

void varnholt_options_set_keep(varnholt_options* o, const int64_t* keep, int64_t count) {
  if (o == nullptr) return;
  // Copies the list. A null pointer or a count of zero or less gives an empty list, which still
  // counts as given and so differs from not calling this setter.
  o->propagate.keep.assign(keep, keep + (keep != nullptr && count > 0 ? count : 0));
  o->propagate.keep_given = true;
}

void varnholt_options_set_layout(varnholt_options* o, const char* layout) {
  if (o != nullptr) o->propagate.layout = named<varnholt::Layout>(layout, {"full", "packed"});
}

// "fast" is 0 and "auto" is 4; another name becomes 5. This goes to the propagate options alone,
// as the layout does.
void varnholt_options_set_method(varnholt_options* o, const char* method) {
  if (o != nullptr)
    o->propagate.method =
        named<varnholt::Method>(method, {"fast", "current", "legacy", "series", "auto"});
}

void varnholt_options_set_outputs(varnholt_options* o, int outputs) {
  if (o != nullptr) o->outputs = outputs;
}

// Records a view, not the elements: the caller's array must stay alive and in place until the
// calls using these options are done. Null removes the option.
void varnholt_options_set_value(varnholt_options* o, const varnholt_array* value) {
  if (o == nullptr) return;
  varnholt::engine::HostValue v;
  v.given = v.real_double = value != nullptr;
  v.array = view(value);
  give(o, "Value", v);
}

void varnholt_options_set_output(varnholt_options* o, const char* output) {
  if (o == nullptr) return;
  varnholt::engine::HostValue v;
  v.given = true;
  // give() copies the text, so the caller may free it afterwards. A null output is recorded as
  // given but without a text.
  give(o, "Output", v, output);
}

void varnholt_options_set_check_symmetry(varnholt_options* o, int check) {
  if (o == nullptr) return;
  o->propagate.check_symmetry = check != 0;
  varnholt::engine::HostValue v;
  v.given = true;
  // Any nonzero check becomes 1, the same truth value that the propagate options receive.
  v.logical = check != 0 ? 1 : 0;
  give(o, "CheckSymmetry", v);
}

void varnholt_options_set_progress(varnholt_options* o,
                                   void (*progress)(void* context, double done, double total),
                                   void* context) {
  // Kept in the propagate options alone, so the answer functions are not handed this routine.
  if (o == nullptr) return;
  o->propagate.progress = progress;
  o->propagate.progress_context = context;
}

void varnholt_options_set_interrupt(varnholt_options* o, int (*interrupt)(void* context),
                                    void* context) {
  if (o == nullptr) return;
  // Only stored here; guarded() installs it for each call made with these options, on the thread
  // that makes the call. Null leaves the call without a routine of its own.
  o->interrupt = interrupt;
  o->interrupt_context = context;
}

int varnholt_result_count(const varnholt_result* r) {
  return r != nullptr ? static_cast<int>(r->arrays.size()) : 0;
}
const double* varnholt_result_data(const varnholt_result* r, int i) {
  const varnholt_result::Array* a = array_of(r, i);
  return a != nullptr ? a->data.data() : nullptr;
}
int varnholt_result_ndims(const varnholt_result* r, int i) {
  const varnholt_result::Array* a = array_of(r, i);
  return a != nullptr ? static_cast<int>(a->dims.size()) : 0;
}
const int64_t* varnholt_result_dims(const varnholt_result* r, int i) {
  const varnholt_result::Array* a = array_of(r, i);
  return a != nullptr ? a->dims.data() : nullptr;
}
int64_t varnholt_result_elements(const varnholt_result* r, int i) {
  const varnholt_result::Array* a = array_of(r, i);
  return a != nullptr ? static_cast<int64_t>(a->data.size()) : 0;
}
void varnholt_result_free(varnholt_result* r) {
  delete r;
}

int varnholt_max_order(void) {
  return varnholt::kMaxOrder;
}

varnholt_status varnholt_propagate(const varnholt_array* F, int F_count, const varnholt_array* G,
                                   int G_count, int64_t steps, const varnholt_options* options,
                                   varnholt_result** result, varnholt_error** error) {
  return guarded("propagate", options, error, [&] {
    const varnholt_options& o = or_defaults(options);
    varnholt::PropagateResult r =
        varnholt::propagate(views(F, F_count), views(G, G_count), steps, o.propagate, o.outputs);
    varnholt_result out;
    // Stops at the first output without extents, so the result holds the outputs before it: with
    // extents for the first two, varnholt_result_count gives 2. The arrays are moved, not copied.
    for (std::size_t k = 0; k < std::size(r.D) && !r.dims[k].empty(); ++k)
      add(out, std::move(r.D[k]), std::move(r.dims[k]));
    hand(result, std::move(out));
  });
}

int64_t varnholt_tuple_count(int64_t n, int k) {
  return varnholt::sorted_tuple_count(n, k);
}

// The three layout calls share the prefix "varnholt:layout:" and pass no options, so they install
// no interrupt routine.
varnholt_status varnholt_tuples(int64_t n, int k, double* T, varnholt_error** error) {
  return guarded("layout", nullptr, error, [&] { varnholt::sorted_tuples(n, k, T); });
}

varnholt_status varnholt_pack(const double* A, int64_t rows, int64_t n, int k, double* P,
                              varnholt_error** error) {
  return guarded("layout", nullptr, error, [&] { varnholt::pack_symmetric(A, rows, n, k, P); });
}

varnholt_status varnholt_unpack(const double* P, int64_t rows, int64_t n, int k, double* A,
                                varnholt_error** error) {
  return guarded("layout", nullptr, error, [&] { varnholt::unpack_symmetric(P, rows, n, k, A); });
}

varnholt_status varnholt_answer(const char* name, const varnholt_array* D, int D_count,
                                const varnholt_array* X, const varnholt_options* options,
                                varnholt_result** result, varnholt_error** error) {
  namespace engine = varnholt::engine;
  // Looked up before guarded(), which needs the function's name for its error identifiers. An
  // unknown or null name is therefore reported directly, with the list of valid names.
  const engine::AnswerFunction* const a = engine::answer_named(name);
  if (a == nullptr)
    return fail(error, VARNHOLT_BAD_CALL, "varnholt:answer:name",
                std::string("No answer function is named '") + (name != nullptr ? name : "") +
                    "'; they are " + answer_names() + ".");
  return guarded(a->description.function, options, error, [&] {
    const engine::FunctionDescription& f = a->description;
    engine::HostValue given[engine::kMostOptions];
    // Collected in the description's order, which is how the run reads them. A recorded option
    // that this function's description does not list is not looked up, so it has no effect here.
    for (int i = 0; i < f.option_count; ++i)
      given[i] = given_option(or_defaults(options), f.options[i].name);
    engine::OptionValue v[engine::kMostOptions];
    engine::CallError err;
    // A refused option becomes an Error, so guarded() reports it as VARNHOLT_BAD_CALL with the
    // reader's identifier and text.
    if (!engine::read_options(f, given, engine::Notation::octave, v, err))
      throw varnholt::Error(err.id, err.text);
    // call.D points into this vector and call.options into v, so both must live until run returns.
    const std::vector<varnholt::ArrayView> d = views(D, D_count);
    engine::AnswerCall call;
    call.D = d.data();
    call.count = engine::array_count(d.size());
    call.X = view(X);
    call.options = v;
    // A C caller cannot leave outputs out: it gets as many as the function can make, whatever
    // varnholt_options_set_outputs was told.
    call.outputs = a->most_outputs;
    ResultArrays out;
    // The outputs belong to out while the function runs, so an exception frees them and the caller
    // receives no partly filled result.
    a->run(call, out);
    hand(result, std::move(out.result));
  });
}

varnholt_status varnholt_taylor(const varnholt_array* D, int D_count, const varnholt_array* H,
                                const varnholt_options* options, varnholt_result** result,
                                varnholt_error** error) {
  // H travels as the second input X; errors raised in the call carry the prefix
  // "varnholt:taylor:".
  return varnholt_answer("taylor", D, D_count, H, options, result, error);
}

varnholt_status varnholt_moments(const varnholt_array* D, int D_count, const varnholt_array* Sigma,
                                 const varnholt_options* options, varnholt_result** result,
                                 varnholt_error** error) {
  // The same path with Sigma as the second input X.
  return varnholt_answer("moments", D, D_count, Sigma, options, result, error);
}

}  // extern "C"

// varnholt._varnholt, the compiled part of the Python package: the C++ interface of the kernels
// (varnholt/propagate.hpp, the MOMENTKERNEL of each library) and of the answers from the arrays
// (varnholt/answers.hpp) over NumPy arrays. The pure-Python
// layer (varnholt/core.py) converts its arguments into what these functions take: float64
// arrays in Fortran order, read in place. Every output is a Fortran-order array that owns the
// buffer the kernel wrote.
//
// While a kernel runs the GIL is released. Called from the main thread, the kernels' interrupt
// poll takes the GIL back now and then, only to ask Python for a pending signal (Ctrl-C), and
// abandons the call with the Python error it raises; other threads never handle signals, so
// their calls install no poll unless the thread has a stop check of its own
// (set_thread_interrupt: varnholt.dask stops a cancelled block with it).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "engine/answer_function.hpp"
#include "engine/call_description.hpp"
#include "engine/layout_call.hpp"
#include "engine/propagate_call.hpp"
#include "engine/layout_checks.hpp"
#include "engine/thirteen_input_call.hpp"
#include "kernel_common/threads.hpp"
#include "varnholt/answers.hpp"
#include "varnholt/fast_kernel.hpp"
#include "varnholt/interrupt.hpp"
#include "varnholt/moment_kernel.hpp"
#include "varnholt/propagate.hpp"

namespace py = pybind11;

// The jets' functions (jet_bindings.cpp).
void bind_jets(py::module_& m);

namespace {

// ---- errors ----

// Raises the error class of varnholt.errors that the identifier belongs to, with the message and
// the identifier, as the Octave build raises them.
[[noreturn]] void raise_call_error(const std::string& id, const std::string& text) {
  const py::object cls = py::module_::import("varnholt.errors").attr("error_class")(id);
  PyErr_SetObject(cls.ptr(), py::make_tuple(text, id).ptr());
  throw py::error_already_set();
}

[[noreturn]] void raise_call_error(const varnholt::engine::CallError& err) {
  raise_call_error(err.id, err.text);
}

// ---- arrays ----

// Extents of the array as NumPy holds them; the engine reads a vector as a column and a number
// as [1, 1], and names the shape as given.
std::vector<std::int64_t> extents_of(const py::array& a) {
  return std::vector<std::int64_t>(a.shape(), a.shape() + a.ndim());
}

// A float64 array in Fortran order: the only arrays the kernels read in place.
const py::array& checked_input(const py::array& a) {
  if (!py::isinstance<py::array_t<double>>(a) || !(a.flags() & py::array::f_style))
    throw py::type_error("expected a float64 array in Fortran order (varnholt.core converts)");
  return a;
}

// The inputs of a call, held for as long as the kernel reads them.
struct Inputs {
  std::vector<py::array> arrays;
  std::vector<std::vector<std::int64_t>> dims;
  std::vector<varnholt::ArrayView> views;

  explicit Inputs(const std::vector<py::array>& given) : arrays(given) {
    for (const py::array& a : arrays) dims.push_back(extents_of(checked_input(a)));
    for (std::size_t i = 0; i < arrays.size(); ++i)
      views.push_back({static_cast<const double*>(arrays[i].data()), dims[i].data(),
                       static_cast<int>(dims[i].size())});
  }
};

// A Fortran-order array over the buffer, which it owns from now on (a capsule deletes it with the
// array): no element is copied.
template <class Buffer>
py::array owning_array(Buffer&& buffer, double* data, const std::vector<std::int64_t>& dims) {
  std::vector<py::ssize_t> shape(dims.begin(), dims.end()), strides(dims.size());
  py::ssize_t stride = sizeof(double);
  for (std::size_t i = 0; i < dims.size(); ++i) {
    strides[i] = stride;
    stride *= shape[i];
  }
  if (data == nullptr) return py::array(py::dtype::of<double>(), shape, strides);
  auto* held = new Buffer(std::move(buffer));
  py::capsule owner(held, [](void* p) { delete static_cast<Buffer*>(p); });
  return py::array(py::dtype::of<double>(), shape, strides, data, owner);
}

py::array owning_array(std::vector<double>&& v, const std::vector<std::int64_t>& dims) {
  double* data = v.empty() ? nullptr : v.data();
  return owning_array(std::move(v), data, dims);
}

// ---- values onto the description of each function (engine/call_description.hpp) ----

namespace engine = varnholt::engine;
constexpr engine::Notation kPython = engine::Notation::python;

// A value as the description reads it, with what it points into: None is not given; a bool, a
// str, a callable, or an array varnholt.core converted (float64, Fortran order); anything else
// is named by its type (its dtype for an array).
struct Value {
  engine::HostValue v;
  std::string text, what;
  std::vector<std::int64_t> dims;
  py::object held;

  explicit Value(const py::handle& x) : held(py::reinterpret_borrow<py::object>(x)) {
    if (x.is_none()) return;
    v.given = true;
    if (py::isinstance<py::bool_>(x)) {
      v.logical = x.cast<bool>() ? 1 : 0;
      what = "bool";
    } else if (py::isinstance<py::str>(x)) {
      text = x.cast<std::string>();
      v.text_has_nul = text.find('\0') != std::string::npos;
      v.text = v.text_has_nul ? nullptr : text.c_str();
      what = "str";
    } else if (py::isinstance<py::array_t<double>>(x) &&
               (py::reinterpret_borrow<py::array>(x).flags() & py::array::f_style)) {
      const py::array a = py::reinterpret_borrow<py::array>(x);
      dims = extents_of(a);
      v.real_double = true;
      v.array = {static_cast<const double*>(a.data()), dims.data(), static_cast<int>(dims.size())};
      if (a.size() == 1) v.scalar = static_cast<const double*>(a.data())[0];
      what = "float64";
    } else {
      v.callable = PyCallable_Check(x.ptr()) != 0;
      what = py::module_::import("varnholt.core").attr("_class_name")(x).cast<std::string>();
    }
    v.what = what.c_str();
  }
};

// Reads the options of f (given in the order of its description) or raises their error.
void read_options(const engine::FunctionDescription& f, const std::vector<Value>& given,
                  engine::OptionValue out[]) {
  engine::HostValue values[engine::kMostOptions];
  for (std::size_t i = 0; i < given.size(); ++i) values[i] = given[i].v;
  engine::CallError err;
  if (!engine::read_options(f, values, kPython, out, err)) raise_call_error(err);
}

// ---- running without the GIL ----

unsigned long g_main_thread = 0;  // PyThread_get_thread_ident() of the main thread

// A thread of a call that would take the GIL back while the interpreter exits: Python would
// end it by unwinding its stack (a forced unwind, pthread_exit), whose destructors release
// Python objects without the GIL while the interpreter tears them down, or (pybind11's
// acquire, once the thread's state is deleted) use a state that is gone. It waits instead,
// holding nothing, until the process ends. (Any other forced unwind, pthread_cancel, goes on.)
void wait_for_the_end_if_exiting() {
#if PY_VERSION_HEX >= 0x030D0000
  const bool exiting = Py_IsFinalizing() != 0;
#else
  const bool exiting = _Py_IsFinalizing() != 0;
#endif
  if (!exiting) return;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// Runs python_code with the GIL, taken here and given back before it returns; python_code
// returns false with a Python error set, which is thrown here as error_already_set.
//
// Python code may be ended by the interpreter exiting wherever the GIL is taken, in the
// evaluation loop too (it hands the GIL over now and then and asks for it back): a forced
// unwind. So nothing with a destructor lives across those points, neither here nor in
// python_code (the C API only, no pybind11 object): the unwind runs no destructor that would
// touch Python objects without the GIL, and stops here to wait for the end, as a plain Python
// daemon thread would have been ended.
template <class PythonCode>
void with_gil(const PythonCode& python_code) {
  wait_for_the_end_if_exiting();
  PyGILState_STATE state;
  bool ok = false;
#if defined(__GLIBCXX__)
  try {
#endif
    state = PyGILState_Ensure();
    ok = python_code();
#if defined(__GLIBCXX__)
  } catch (abi::__forced_unwind&) {
    wait_for_the_end_if_exiting();
    throw;
  }
#endif
  if (ok) {
    PyGILState_Release(state);
    return;
  }
  std::exception_ptr raised = std::make_exception_ptr(py::error_already_set());
  PyGILState_Release(state);
  std::rethrow_exception(raised);
}

// The interrupt poll of a call: at most every 10 ms it takes the GIL, runs Python's signal
// handlers (on the main thread) and the thread's stop check (set_thread_interrupt); one that
// raises (KeyboardInterrupt, or what the check raises) abandons the call.
thread_local std::chrono::steady_clock::time_point t_next_poll;
thread_local bool t_main_thread = false;
thread_local PyObject* t_stop_check = nullptr;  // a strong reference, or null

void poll_python() {
  const auto now = std::chrono::steady_clock::now();
  if (now < t_next_poll) return;
  t_next_poll = now + std::chrono::milliseconds(10);
  with_gil([] {
    if (t_main_thread && PyErr_CheckSignals() != 0) return false;
    if (t_stop_check == nullptr) return true;
    PyObject* const result = PyObject_CallNoArgs(t_stop_check);
    Py_XDECREF(result);
    return result != nullptr;
  });
}

// check(), called now and then by every call of this thread while it runs, abandons the call
// with what it raises; None removes it.
void set_thread_interrupt(const py::object& check) {
  Py_XDECREF(t_stop_check);
  t_stop_check = check.is_none() ? nullptr : check.inc_ref().ptr();
}

// Runs body without the GIL; memory it cannot have becomes the error of out_of_memory.
//
// The GIL is taken back in the normal flow, never in a destructor; a forced unwind (the
// interpreter exiting: wait_for_the_end_if_exiting) from the poll or the retaking stops here.
template <class Body, class OutOfMemory>
void run_without_gil(const Body& body, const OutOfMemory& out_of_memory) {
  t_main_thread = PyThread_get_thread_ident() == g_main_thread;
  t_next_poll = std::chrono::steady_clock::now();
  std::exception_ptr failure;
  {
    varnholt::InterruptPollScope poll(t_main_thread || t_stop_check != nullptr ? &poll_python
                                                                              : nullptr);
    PyThreadState* const state = PyEval_SaveThread();
    try {
      body();
#if defined(__GLIBCXX__)
    } catch (abi::__forced_unwind&) {
      wait_for_the_end_if_exiting();
      throw;
#endif
    } catch (...) {
      failure = std::current_exception();
    }
    wait_for_the_end_if_exiting();
#if defined(__GLIBCXX__)
    try {
      PyEval_RestoreThread(state);
    } catch (abi::__forced_unwind&) {
      wait_for_the_end_if_exiting();
      throw;
    }
#else
    PyEval_RestoreThread(state);
#endif
  }
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  } catch (const varnholt::Error& e) {
    raise_call_error(e.id(), e.what());
  }
}

// Progress reports of varnholt::propagate on the calling thread: the Python callable, called
// with the GIL, as callable(done, total); what it raises abandons the call.
void report_progress(void* callable, double done, double total) {
  PyObject* const report = static_cast<py::object*>(callable)->ptr();
  with_gil([&] {
    PyObject* const result = PyObject_CallFunction(report, "dd", done, total);
    Py_XDECREF(result);
    return result != nullptr;
  });
}

// ---- propagate ----

// The options in the order of kPropagateDescription: order, keep, layout, method, threads,
// progress, check_symmetry; progress is None, False or a callable (varnholt.core's display for
// True).
py::tuple propagate(const std::vector<py::array>& F, const std::vector<py::array>& G,
                    const py::object& steps, const std::vector<py::object>& options, int outputs) {
  const Inputs f(F), g(G);
  engine::PropagateCall c;
  c.F = f.views.data();
  c.F_count = static_cast<int>(f.views.size());
  c.G = g.views.data();
  c.G_count = static_cast<int>(g.views.size());
  c.notation = kPython;
  engine::CallError err;
  if (!engine::read_steps(Value(steps).v, kPython, c, err)) raise_call_error(err);
  const std::vector<Value> given(options.begin(), options.end());
  engine::OptionValue o[engine::kMostOptions];
  read_options(engine::kPropagateDescription, given, o);
  engine::set_options(o, c);
  py::object progress = o[engine::kProgress].choice == 3 ? options[engine::kProgress] : py::none();
  if (!progress.is_none()) {
    c.progress = &report_progress;
    c.progress_context = &progress;
  }
  c.outputs = outputs > 0 ? outputs : std::max(c.order > 0 ? c.order : c.F_count, 1);
  // The plan too runs without the GIL: the symmetry check reads every full input.
  engine::PropagatePlan p;
  std::vector<double> D[varnholt::kMaxOrder + 1];
  run_without_gil(
      [&] {
        if (!engine::plan_propagate(c, p, err)) throw varnholt::Error(err.id, err.text);
        double* out[varnholt::kMaxOrder + 1] = {};
        for (int k = 1; k <= p.order; ++k) {
          D[k].resize(static_cast<std::size_t>(p.out_count[k]));
          out[k] = D[k].data();
        }
        engine::run_propagate(c, p, out);
      },
      [] {
        raise_call_error("varnholt:propagate:outOfMemory",
                         "Not enough memory for the workspace of this call.");
      });
  py::tuple arrays(p.order);
  for (int k = 1; k <= p.order; ++k)
    arrays[k - 1] = owning_array(std::move(D[k]),
                                 std::vector<std::int64_t>(p.out_dims[k], p.out_dims[k] + p.out_ndims[k]));
  return arrays;
}

// ---- the answers from the arrays ----

// An output buffer: left uninitialised where the kernel writes every element (the thirteen-input
// call, but the zeros of zero_uncomputed_orders), or zeroed by zeroed().
struct Uninitialised {
  std::unique_ptr<double[]> data;
};

// count zeros, written a chunk at a time with a look at the interrupt poll before each, so that
// Ctrl-C ends a call with a large result within milliseconds, not after the whole fill.
Uninitialised zeroed(std::int64_t count) {
  constexpr std::int64_t kChunk = std::int64_t{1} << 20;
  Uninitialised b{std::unique_ptr<double[]>(new double[static_cast<std::size_t>(count)])};
  for (std::int64_t i = 0; i < count; i += kChunk) {
    varnholt::poll_interrupt();
    std::fill_n(b.data.get() + i, std::min(kChunk, count - i), 0.0);
  }
  return b;
}

// The views of D, count arrays: those given, then empty views for any beyond the highest order,
// which the engine refuses by their number before it reads a view.
struct DerivativeInputs : Inputs {
  DerivativeInputs(const std::vector<py::array>& given, std::int64_t count) : Inputs(given) {
    views.resize(static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
  }
};

template <class Body>
void answer_without_gil(const char* function, const Body& body) {
  run_without_gil(body, [&] {
    raise_call_error(std::string("varnholt:") + function + ":outOfMemory",
                     "Not enough memory for the workspace of this call.");
  });
}

// The outputs of an answer's call: zeroed buffers, kept with their extents.
struct AnswerBuffers final : engine::AnswerOutputs {
  Uninitialised data[engine::kMostAnswerOutputs];
  std::vector<std::int64_t> dims[engine::kMostAnswerOutputs];
  double* make(int i, int ndims, const std::int64_t* extents, std::int64_t count) override {
    data[i] = zeroed(count);
    dims[i].assign(extents, extents + ndims);
    return data[i].data.get();
  }
};

// Every output of the answer function `function` (engine/answer_list.hpp) from D and its second
// input X, with the options in the order of its description (options_of[function]): taylor's
// (Y,), moments' (mean, covariance or variance).
py::tuple answer(const std::string& function, const std::vector<py::array>& D, std::int64_t count,
                 const py::array& X, const std::vector<py::object>& options) {
  const engine::AnswerFunction* const a = engine::answer_named(function.c_str());
  if (a == nullptr) throw py::value_error("no answer function " + function);
  const DerivativeInputs d(D, count);
  const Inputs x({X});
  const std::vector<Value> given(options.begin(), options.end());
  engine::OptionValue v[engine::kMostOptions];
  read_options(a->description, given, v);
  engine::AnswerCall call;
  call.D = d.views.data();
  call.count = engine::array_count(d.views.size());
  call.X = x.views[0];
  call.options = v;
  call.outputs = a->most_outputs;
  call.notation = kPython;
  AnswerBuffers out;
  answer_without_gil(a->description.function, [&] { a->run(call, out); });
  py::tuple outputs(a->most_outputs);
  for (int i = 0; i < a->most_outputs; ++i) {
    double* const data = out.data[i].data.get();
    outputs[i] = owning_array(std::move(out.data[i]), data, out.dims[i]);
  }
  return outputs;
}

// ---- the thirteen-input libraries ----

struct Library {
  const char* name;
  varnholt::MomentKernelFn* kernel;  // or
  decltype(&varnholt::fast::MOMENTKERNEL) threaded_kernel;
};

const Library kLibraries[] = {
    {"Varnholt_v3_Mex", &varnholt::current::MOMENTKERNEL, nullptr},
    {"Varnholt_Mex", &varnholt::legacy::MOMENTKERNEL, nullptr},
    {"Varnholt_fast_Mex", nullptr, &varnholt::fast::MOMENTKERNEL},
};

const Library& library_named(const std::string& name) {
  for (const Library& l : kLibraries)
    if (name == l.name) return l;
  std::string names;
  for (const Library& l : kLibraries) names += std::string(names.empty() ? "" : ", ") + l.name;
  throw py::value_error("no library " + name + "; the libraries are " + names + ".");
}

std::int64_t element_count(const py::array& a) { return static_cast<std::int64_t>(a.size()); }

double first_element(const py::array& a) {
  return a.size() >= 1 ? static_cast<const double*>(a.data())[0] : NAN;
}

// OUT1..OUT4 = library(IN1, ..., IN8, N1, ..., N5[, threads]); an input that is not a real
// array (None from varnholt.core) is refused as the Octave build refuses it.
py::tuple call(const std::string& name, const std::vector<std::optional<py::array>>& inputs) {
  namespace gw = varnholt::engine;
  const Library& lib = library_named(name);
  gw::CallError err;
  if (!gw::check_input_count(static_cast<std::int64_t>(inputs.size()),
                             lib.threaded_kernel != nullptr, err))
    raise_call_error(err);
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    if (!inputs[k]) {
      gw::input_type_error(static_cast<int>(k + 1), err);
      raise_call_error(err);
    }
    checked_input(*inputs[k]);
  }
  double first[5];
  for (int k = 0; k < 5; ++k) first[k] = first_element(*inputs[gw::kFirstDimensionInput - 1 + k]);
  gw::ThirteenInputCall c;
  if (!gw::plan_thirteen_input_call(first, c, err)) raise_call_error(err);
  std::int64_t held[8];
  for (int k = 0; k < 8; ++k) held[k] = element_count(*inputs[k]);
  if (!gw::check_input_sizes(held, c, err)) raise_call_error(err);
  int threads = 0;
  if (inputs.size() == gw::kLibraryCallInputs + 1 &&
      !gw::read_thread_count(first_element(*inputs.back()), threads, err))
    raise_call_error(err);

  const double* in[8];
  for (int k = 0; k < 8; ++k) in[k] = static_cast<const double*>(inputs[k]->data());
  Uninitialised out[4];
  double* out_data[4] = {};
  const auto out_of_memory = [&] {
    gw::out_of_memory_error(c, err);
    raise_call_error(err);
  };
  run_without_gil(
      [&] {
        for (int k = 0; k < 4; ++k) {
          out[k].data.reset(new double[static_cast<std::size_t>(c.out_count[k])]);
          out_data[k] = out[k].data.get();
        }
        gw::zero_uncomputed_orders(c, out_data);
        if (lib.kernel != nullptr)
          gw::run_library_kernel(lib.kernel, out_data, in, c);
        else
          gw::run_library_kernel(lib.threaded_kernel, threads, out_data, in, c);
      },
      out_of_memory);
  py::tuple result(4);
  for (int k = 0; k < 4; ++k) {
    std::vector<std::int64_t> dims = {c.N4, c.slots};
    dims.insert(dims.end(), k + 1, c.N5);
    double* data = c.out_count[k] > 0 ? out_data[k] : nullptr;
    result[k] = owning_array(std::move(out[k]), data, dims);
  }
  return result;
}

// ---- the symmetric layouts ----

// The output [dims] of a layout function, `what` in its memory error, checked against the memory
// left before it is created, then filled by body.
template <class Body>
py::array layout_call(const std::vector<std::int64_t>& dims, const char* what, const Body& body) {
  __int128 count = 1;
  for (std::int64_t d : dims) count *= d;
  varnholt::engine::CallError err;
  if (!varnholt::engine::layout_output_fits(count, what, err)) raise_call_error(err);
  std::vector<double> out;
  run_without_gil(
      [&] {
        out.resize(static_cast<std::size_t>(count));
        body(out.data());
      },
      [] { raise_call_error("varnholt:layout:outOfMemory", "The array does not fit in memory."); });
  return owning_array(std::move(out), dims);
}

// A positional scalar of the layout functions, read against its description.
std::int64_t layout_argument(const engine::Parameter& p, const py::object& x) {
  engine::OptionValue v;
  engine::CallError err;
  if (!engine::read_argument("layout", p, 0, Value(x).v, kPython, v, err)) raise_call_error(err);
  return static_cast<std::int64_t>(v.number);
}

// The output of a planned layout call, shaped as the plan says.
template <class Body>
py::array layout_output(bool planned, const engine::LayoutPlan& p, const engine::CallError& err,
                        const char* what, const Body& body) {
  if (!planned) raise_call_error(err);
  return layout_call(std::vector<std::int64_t>(p.dims, p.dims + p.ndims), what, body);
}

std::int64_t sorted_tuple_count(std::int64_t n, int j) {
  if (n < 0 || j < 1 || j > varnholt::kMaxOrder)
    throw py::value_error("n must be at least 0 and j from 1 to " +
                          std::to_string(varnholt::kMaxOrder));
  try {
    return varnholt::sorted_tuple_count(n, j);
  } catch (const varnholt::Error& e) {
    raise_call_error(e.id(), e.what());
  }
}

// T [C(N5+j-1, j), j] = tuples(N5, j).
py::array sorted_tuples(const py::object& n5, const py::object& order) {
  const std::int64_t n = layout_argument(engine::kVariablesArgument, n5);
  const int j = static_cast<int>(layout_argument(engine::kLayoutOrderArgument, order));
  engine::LayoutPlan p;
  engine::CallError err;
  return layout_output(engine::plan_tuples(n, j, p, err), p, err, "T",
                       [&](double* T) { varnholt::sorted_tuples(n, j, T); });
}

// P [R..., C(N5+j-1, j)] = pack(A, j, check_symmetry) from A [R..., N5, ..., N5] or [R, N5^j].
py::array pack(const py::array& A, const py::object& order, const py::object& check) {
  const Inputs a({A});
  const int j = static_cast<int>(layout_argument(engine::kLayoutOrderArgument, order));
  engine::OptionValue o[engine::kMostOptions];
  read_options(engine::kPackDescription, {Value(check)}, o);
  engine::LayoutPlan p;
  engine::CallError err;
  const bool planned =
      engine::plan_pack(a.views[0], j, o[engine::kPackSymmetry].choice != 0, kPython, p, err);
  return layout_output(planned, p, err, "P", [&](double* P) {
    varnholt::pack_symmetric(a.views[0].data, p.rows, p.n, j, P, false);
  });
}

// A [R..., N5, ..., N5] = unpack(P, N5, j) from P [R..., C(N5+j-1, j)].
py::array unpack(const py::array& P, const py::object& n5, const py::object& order) {
  const Inputs packed({P});
  const std::int64_t n = layout_argument(engine::kVariablesArgument, n5);
  const int j = static_cast<int>(layout_argument(engine::kLayoutOrderArgument, order));
  engine::LayoutPlan p;
  engine::CallError err;
  return layout_output(engine::plan_unpack(packed.views[0], n, j, p, err), p, err,
                       "The full array", [&](double* A) {
                         varnholt::unpack_symmetric(packed.views[0].data, p.rows, n, j, A);
                       });
}

}  // namespace

PYBIND11_MODULE(_varnholt, m) {
  m.doc() = "The compiled part of varnholt: the C++ interface of the kernels over NumPy arrays.";
  m.attr("__version__") = VARNHOLT_VERSION_STRING;
  g_main_thread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();

  m.def("propagate", &propagate, py::arg("F"), py::arg("G"), py::arg("steps"),
        py::arg("options"), py::arg("outputs"));
  m.def("answer", &answer, py::arg("function"), py::arg("D"), py::arg("count"), py::arg("X"),
        py::arg("options"));
  m.def("call", &call, py::arg("name"), py::arg("inputs"));
  std::vector<std::string> libraries;
  for (const Library& l : kLibraries) libraries.push_back(l.name);
  m.attr("libraries") = py::cast(libraries);
  m.def("sorted_tuple_count", &sorted_tuple_count, py::arg("n"), py::arg("j"));
  m.def("sorted_tuples", &sorted_tuples, py::arg("n"), py::arg("j"));
  // The keywords of each function's options, in the order its compiled function takes them.
  std::vector<std::pair<std::string, const engine::FunctionDescription*>> described = {
      {"propagate", &engine::kPropagateDescription}, {"pack", &engine::kPackDescription}};
  int answers = 0;
  const engine::AnswerFunction* const* const list = engine::answer_functions(answers);
  for (int i = 0; i < answers; ++i)
    described.emplace_back(list[i]->description.function, &list[i]->description);
  py::dict options_of;
  for (const auto& [name, f] : described) {
    std::vector<std::string> options;
    for (int i = 0; i < f->option_count; ++i)
      options.push_back(engine::name_in(kPython, f->options[i].name).text);
    options_of[py::str(name)] = py::cast(options);
  }
  m.attr("options_of") = options_of;
  m.def("pack", &pack, py::arg("A"), py::arg("j"), py::arg("check_symmetry"));
  m.def("unpack", &unpack, py::arg("P"), py::arg("n"), py::arg("j"));
  m.def("array_kind_error",
        [](const std::string& function, const std::string& name, std::int64_t element,
           const std::optional<std::string>& what) {
          engine::CallError err;
          engine::array_kind_error(function.c_str(), name.c_str(), element,
                                   what ? what->c_str() : nullptr, kPython, err);
          return py::make_tuple(std::string(err.id), std::string(err.text));
        },
        py::arg("function"), py::arg("name"), py::arg("element"), py::arg("what"));
  m.def("set_thread_interrupt", &set_thread_interrupt, py::arg("check"));
  m.def("default_threads", [] { return varnholt::fast::default_threads(); });
  m.attr("max_threads") = varnholt::kMaxThreads;
  m.attr("max_order") = varnholt::kMaxOrder;
  bind_jets(m);
}

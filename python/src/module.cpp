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

#include "engine/derivative_arrays.hpp"
#include "engine/moments.hpp"
#include "engine/taylor.hpp"
#include "gateway/layout_checks.hpp"
#include "gateway/moment_call.hpp"
#include "kernel_common/max_order.hpp"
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

[[noreturn]] void raise_call_error(const varnholt::gateway::CallError& err) {
  raise_call_error(err.id, err.text);
}

// ---- arrays ----

// Extents as the Octave build sees the array: at least two (a vector is a column, a scalar
// [1, 1]), trailing extents of 1 kept.
std::vector<std::int64_t> extents_of(const py::array& a) {
  std::vector<std::int64_t> dims(a.shape(), a.shape() + a.ndim());
  while (dims.size() < 2) dims.push_back(1);
  return dims;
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
  wait_for_the_end_if_exiting();
  py::gil_scoped_acquire gil;
  if (t_main_thread && PyErr_CheckSignals() != 0) throw py::error_already_set();
  if (t_stop_check != nullptr) py::reinterpret_borrow<py::object>(t_stop_check)();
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
  } catch (const varnholt::PropagateError& e) {
    raise_call_error(e.id(), e.what());
  }
}

// Progress reports of varnholt::propagate on the calling thread: the Python callable, called
// with the GIL, as callable(done, total); what it raises abandons the call.
void report_progress(void* callable, double done, double total) {
  wait_for_the_end_if_exiting();
  py::gil_scoped_acquire gil;
  (*static_cast<py::object*>(callable))(done, total);
}

// ---- propagate ----

varnholt::Layout layout_of(const std::string& name) {
  return name == "packed" ? varnholt::Layout::packed : varnholt::Layout::full;
}

varnholt::Method method_of(const std::string& name) {
  return name == "current"  ? varnholt::Method::current
         : name == "legacy" ? varnholt::Method::legacy
         : name == "series" ? varnholt::Method::series
         : name == "fast"   ? varnholt::Method::fast
                            : varnholt::Method::automatic;
}

py::tuple propagate(const std::vector<py::array>& F, const std::vector<py::array>& G,
                    std::int64_t steps,
                    const std::optional<py::array_t<std::int64_t, py::array::forcecast>>& keep,
                    const std::string& layout, const std::string& method, int order,
                    double threads, int outputs, py::object progress) {
  const Inputs f(F), g(G);
  varnholt::PropagateOptions o;
  o.order = order;
  o.keep_given = keep.has_value();
  if (keep) o.keep.assign(keep->data(), keep->data() + keep->size());
  o.layout = layout_of(layout);
  o.method = method_of(method);
  o.threads = varnholt::named_threads(threads);
  if (!progress.is_none()) {
    o.progress = &report_progress;
    o.progress_context = &progress;
  }
  varnholt::PropagateResult r;
  run_without_gil(
      [&] { r = varnholt::propagate(f.views, g.views, steps, o, outputs); },
      [] {
        raise_call_error("varnholt:propagate:outOfMemory",
                         "Not enough memory for the workspace of this call.");
      });
  std::vector<py::object> arrays;
  for (std::size_t k = 0; k < std::size(r.D) && !r.dims[k].empty(); ++k)
    arrays.push_back(owning_array(std::move(r.D[k]), r.dims[k]));
  return py::tuple(py::cast(arrays));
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

// The number of arrays of D the engine is told of: those given, as the C++ interface counts.
int count_of(const std::vector<varnholt::ArrayView>& D) {
  return static_cast<int>(std::min<std::size_t>(D.size(), 1000));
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

// Y [N4, slots, P] = taylor(D, H, value, order, threads).
py::array taylor(const std::vector<py::array>& D, std::int64_t count, const py::array& H,
                 const std::optional<py::array>& value, int order, double threads) {
  const DerivativeInputs d(D, count);
  const Inputs h({H});
  const std::optional<Inputs> f0 =
      value ? std::optional<Inputs>(std::in_place, std::vector<py::array>{*value}) : std::nullopt;
  varnholt::TaylorOptions o;
  o.value = f0 ? &f0->views[0] : nullptr;
  o.order = order;
  o.threads = varnholt::named_threads(threads);
  namespace en = varnholt::engine;
  Uninitialised Y;
  std::vector<std::int64_t> dims;
  answer_without_gil("taylor", [&] {
    const en::TaylorPlan p = en::plan_taylor(d.views.data(), count_of(d.views), h.views[0], o);
    Y = zeroed(p.count);
    dims.assign(p.dims, p.dims + 3);
    en::run_taylor(p, Y.data.get());
  });
  return owning_array(std::move(Y), Y.data.get(), dims);
}

// (mean [N4, slots], covariance [N4, N4, slots] or variance [N4, slots]) = moments(D, Sigma,
// output, order, threads).
py::tuple moments(const std::vector<py::array>& D, std::int64_t count, const py::array& Sigma,
                  const std::string& output, int order, double threads) {
  const DerivativeInputs d(D, count);
  const Inputs sigma({Sigma});
  varnholt::MomentsOptions o;
  o.output = output == "variance" ? varnholt::MomentOutput::variance
                                  : varnholt::MomentOutput::covariance;
  o.order = order;
  o.threads = varnholt::named_threads(threads);
  namespace en = varnholt::engine;
  Uninitialised mean, spread;
  std::vector<std::int64_t> mean_dims, spread_dims;
  answer_without_gil("moments", [&] {
    const en::MomentsPlan p =
        en::plan_moments(d.views.data(), count_of(d.views), sigma.views[0], o);
    mean = zeroed(p.mean_count);
    spread = zeroed(p.spread_count);
    mean_dims.assign(p.mean_dims, p.mean_dims + 2);
    spread_dims.assign(p.spread_dims, p.spread_dims + p.spread_ndims);
    en::run_moments(p, mean.data.get(), spread.data.get());
  });
  double* const m = mean.data.get();
  double* const c = spread.data.get();
  return py::make_tuple(owning_array(std::move(mean), m, mean_dims),
                        owning_array(std::move(spread), c, spread_dims));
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
  namespace gw = varnholt::gateway;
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
  gw::MomentCall c;
  if (!gw::plan_moment_call(first, c, err)) raise_call_error(err);
  std::int64_t held[8];
  for (int k = 0; k < 8; ++k) held[k] = element_count(*inputs[k]);
  if (!gw::check_input_sizes(held, c, err)) raise_call_error(err);
  int threads = 0;
  if (inputs.size() == gw::kMomentInputs + 1 &&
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
          lib.kernel(out_data[0], out_data[1], out_data[2], out_data[3], in[0], in[1], in[2],
                     in[3], in[4], in[5], in[6], in[7], c.dims[0], c.dims[1], c.dims[2],
                     c.dims[3], c.dims[4]);
        else
          lib.threaded_kernel(out_data[0], out_data[1], out_data[2], out_data[3], in[0], in[1],
                              in[2], in[3], in[4], in[5], in[6], in[7], c.dims[0], c.dims[1],
                              c.dims[2], c.dims[3], c.dims[4], threads);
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
  varnholt::gateway::CallError err;
  if (!varnholt::gateway::layout_output_fits(count, what, err)) raise_call_error(err);
  std::vector<double> out;
  run_without_gil(
      [&] {
        out.resize(static_cast<std::size_t>(count));
        body(out.data());
      },
      [] { raise_call_error("varnholt:layout:outOfMemory", "The array does not fit in memory."); });
  return owning_array(std::move(out), dims);
}

std::int64_t sorted_tuple_count(std::int64_t n, int j) {
  if (n < 0 || j < 1 || j > varnholt::kMaxOrder)
    throw py::value_error("n must be at least 0 and j from 1 to " +
                          std::to_string(varnholt::kMaxOrder));
  try {
    return varnholt::sorted_tuple_count(n, j);
  } catch (const varnholt::PropagateError& e) {
    raise_call_error(e.id(), e.what());
  }
}

py::array sorted_tuples(std::int64_t n, int j) {
  return layout_call({sorted_tuple_count(n, j), j}, "T",
                     [&](double* T) { varnholt::sorted_tuples(n, j, T); });
}

// The data of a, which must hold exactly rows * columns elements (the caller's extents are
// trusted no further than that).
const double* layout_input(const py::array& a, const char* name, std::int64_t rows,
                           std::int64_t columns) {
  if (rows < 0 || static_cast<__int128>(rows) * columns != static_cast<__int128>(a.size()))
    throw py::value_error(std::string(name) + " must hold rows * columns elements");
  return static_cast<const double*>(checked_input(a).data());
}

// n^j, or -1 beyond the int64 range.
std::int64_t full_columns(std::int64_t n, int j) {
  std::int64_t columns = 1;
  for (int i = 0; i < j; ++i)
    if (__builtin_mul_overflow(columns, n, &columns)) return -1;
  return columns;
}

// P [rows, C(n+j-1, j)] from A [rows, n^j] (its extents as varnholt.core reads them).
py::array pack(const py::array& A, std::int64_t rows, std::int64_t n, int j) {
  const std::int64_t packed = sorted_tuple_count(n, j);
  const double* a = layout_input(A, "A", rows, full_columns(n, j));
  return layout_call({rows, packed}, "P",
                     [&](double* P) { varnholt::pack_symmetric(a, rows, n, j, P); });
}

// A [rows, n^j] from P [rows, C(n+j-1, j)].
py::array unpack(const py::array& P, std::int64_t rows, std::int64_t n, int j) {
  const double* p = layout_input(P, "P", rows, sorted_tuple_count(n, j));
  const std::int64_t columns = full_columns(n, j);
  if (columns < 0)
    raise_call_error("varnholt:layout:outOfMemory", "The full array does not fit in memory.");
  return layout_call({rows, columns}, "The full array",
                     [&](double* A) { varnholt::unpack_symmetric(p, rows, n, j, A); });
}

}  // namespace

PYBIND11_MODULE(_varnholt, m) {
  m.doc() = "The compiled part of varnholt: the C++ interface of the kernels over NumPy arrays.";
  m.attr("__version__") = VARNHOLT_VERSION_STRING;
  g_main_thread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();

  m.def("propagate", &propagate, py::arg("F"), py::arg("G"), py::arg("steps"), py::arg("keep"),
        py::arg("layout"), py::arg("method"), py::arg("order"), py::arg("threads"),
        py::arg("outputs"), py::arg("progress"));
  m.def("taylor", &taylor, py::arg("D"), py::arg("count"), py::arg("H"), py::arg("value"),
        py::arg("order"), py::arg("threads"));
  m.def("moments", &moments, py::arg("D"), py::arg("count"), py::arg("Sigma"), py::arg("output"),
        py::arg("order"), py::arg("threads"));
  m.def("call", &call, py::arg("name"), py::arg("inputs"));
  std::vector<std::string> names;
  for (const Library& l : kLibraries) names.push_back(l.name);
  m.attr("libraries") = py::cast(names);
  m.def("sorted_tuple_count", &sorted_tuple_count, py::arg("n"), py::arg("j"));
  m.def("sorted_tuples", &sorted_tuples, py::arg("n"), py::arg("j"));
  m.def("pack", &pack, py::arg("A"), py::arg("rows"), py::arg("n"), py::arg("j"));
  m.def("unpack", &unpack, py::arg("P"), py::arg("rows"), py::arg("n"), py::arg("j"));
  m.def("set_thread_interrupt", &set_thread_interrupt, py::arg("check"));
  m.def("default_threads", [] { return varnholt::fast::default_threads(); });
  m.attr("max_threads") = varnholt::kMaxThreads;
  m.attr("max_order") = varnholt::kMaxOrder;
  bind_jets(m);
}

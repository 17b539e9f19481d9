// The jets of varnholt/jets.hpp over NumPy arrays: each function takes and returns the Taylor
// coefficients of a jet as a float64 array [rows, jet_length(n, order)] in Fortran order, so the
// Python class (varnholt/jets.py) holds plain arrays and every operation runs the C++ arithmetic
// once, with the same bits as every other host.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "varnholt/jets.hpp"

namespace py = pybind11;

namespace {

using varnholt::Jet;
using varnholt::JetFunction;

using Coefficients = py::array_t<double, py::array::f_style | py::array::forcecast>;

// Runs body, raising a failed call as varnholt's own error class.
template <class Body>
auto guarded(const Body& body) -> decltype(body()) {
  // Only varnholt::Error and std::bad_alloc are translated here. Anything else, such as the
  // py::value_error of an unknown name, passes through for pybind11 to turn into its own Python
  // exception.
  try {
    return body();
  } catch (const varnholt::Error& e) {
    const py::object cls = py::module_::import("varnholt.errors").attr("error_class")(e.id());
    // Python unpacks a tuple given as the error value into constructor arguments, so the exception
    // is built as cls(message, id). error_already_set then picks up the error just set, which is
    // why the order matters.
    PyErr_SetObject(cls.ptr(), py::make_tuple(e.what(), e.id()).ptr());
    throw py::error_already_set();
  } catch (const std::bad_alloc&) {
    // std::bad_alloc carries no identifier, so a fixed one selects the class.
    const py::object cls =
        py::module_::import("varnholt.errors").attr("error_class")("varnholt:jets:outOfMemory");
    PyErr_SetObject(cls.ptr(),
                    py::make_tuple("out of memory for a jet", "varnholt:jets:outOfMemory").ptr());
    throw py::error_already_set();
  }
}

// Builds the C++ jet from an array argument. The row count is free and comes from the array, but
// the column count must match n and order, because only a bare pointer goes on from here. The
// Coefficients type has already made the data contiguous, column-major float64, converting the
// argument if needed.
Jet jet_of(const Coefficients& c, std::int64_t n, int order) {
  if (c.ndim() != 2 || c.shape(1) != varnholt::jet_length(n, order))
    throw py::value_error("jet coefficients must be [rows, jet_length(n, order)]");
  return varnholt::jet_from_coefficients(c.data(), c.shape(0), n, order);
}

// The values must already be in column-major order, and rows * columns must equal v.size(): the
// copy writes v.size() doubles without checking the room in out.
py::array fortran(const std::vector<double>& v, std::int64_t rows, std::int64_t columns) {
  py::array_t<double, py::array::f_style> out({rows, columns});
  std::copy(v.begin(), v.end(), out.mutable_data());
  return std::move(out);
}

// The reverse of jet_of. The column count comes from the result's own variables and order, so an
// operation whose result differs in these from its operands still gets the right shape.
py::array coefficients_of(const Jet& j) {
  return fortran(j.c, j.rows, varnholt::jet_length(j.variables, j.order));
}

// f is filled through the pointer and is read only after the lookup succeeded.
JetFunction function_named(const std::string& name) {
  JetFunction f;
  if (!varnholt::jet_function_named(name.c_str(), &f))
    throw py::value_error("no jet function named " + name);
  return f;
}

}  // namespace

// The lambdas below share one path inside guarded: check the arrays, run the C++ operation, return
// a new array. n and order travel beside the coefficients because the array's shape gives only
// their jet_length, not the two numbers.
void bind_jets(py::module_& m) {
  m.def("jet_length", &varnholt::jet_length, py::arg("n"), py::arg("order"));
  m.def(
      "jet_variables",
      [](const Coefficients& x0, int order) {
        return guarded([&] {
          // x0 may have any shape; it is read as a flat list, and its element count is what the
          // C++ function receives.
          return coefficients_of(varnholt::jet_variables(x0.data(), x0.size(), order));
        });
      },
      py::arg("x0"), py::arg("order"));
  m.def(
      "jet_binary",
      [](const std::string& op, std::int64_t n, int order, const Coefficients& a,
         std::int64_t n_b, int order_b, const Coefficients& b) {
        return guarded([&] {
          // Each operand is checked against its own n and order. Whether the two jets can be
          // combined is not tested here.
          const Jet x = jet_of(a, n, order), y = jet_of(b, n_b, order_b);
          if (op == "add") return coefficients_of(varnholt::jet_add(x, y));
          if (op == "subtract") return coefficients_of(varnholt::jet_subtract(x, y));
          if (op == "multiply") return coefficients_of(varnholt::jet_multiply(x, y));
          if (op == "divide") return coefficients_of(varnholt::jet_divide(x, y));
          // Both jets are built before op is compared, so a badly shaped array is reported ahead
          // of an unknown operation.
          throw py::value_error("no jet operation named " + op);
        });
      },
      py::arg("op"), py::arg("n"), py::arg("order"), py::arg("a"), py::arg("n_b"),
      py::arg("order_b"), py::arg("b"));
  m.def(
      "jet_scalar",
      [](const std::string& op, std::int64_t n, int order, const Coefficients& a, double s) {
        return guarded([&] {
          const Jet x = jet_of(a, n, order);
          // There is no scalar subtract; x - s can be had as add with -s.
          if (op == "add") return coefficients_of(varnholt::jet_add_scalar(x, s));
          if (op == "multiply") return coefficients_of(varnholt::jet_scale(x, s));
          if (op == "divide") return coefficients_of(varnholt::jet_divide_scalar(x, s));
          if (op == "power") return coefficients_of(varnholt::jet_power(x, s));
          throw py::value_error("no jet operation named " + op);
        });
      },
      py::arg("op"), py::arg("n"), py::arg("order"), py::arg("a"), py::arg("s"));
  m.def(
      "jet_unary",
      [](const std::string& name, std::int64_t n, int order, const Coefficients& a) {
        return guarded([&] {
          const Jet x = jet_of(a, n, order);
          // These two names have functions of their own and must be tested before the lookup by
          // name, which takes every other name or raises for an unknown one.
          if (name == "negative") return coefficients_of(varnholt::jet_negate(x));
          if (name == "reciprocal") return coefficients_of(varnholt::jet_reciprocal(x));
          return coefficients_of(varnholt::jet_apply(function_named(name), x));
        });
      },
      py::arg("name"), py::arg("n"), py::arg("order"), py::arg("a"));
  m.def(
      "jet_compose",
      [](std::int64_t n, int order, const Coefficients& a, const Coefficients& derivatives) {
        return guarded([&] {
          const Jet x = jet_of(a, n, order);
          // Needs one row for each row of the jet and order + 1 columns: a jet of 5 rows and order
          // 3 takes [5, 4]. The check belongs here because jet_compose receives only a pointer and
          // cannot see the extents.
          if (derivatives.ndim() != 2 || derivatives.shape(0) != x.rows ||
              derivatives.shape(1) != order + 1)
            throw varnholt::Error(
                "varnholt:jets:derivatives",
                "the derivatives of a function composed with a jet of " + std::to_string(x.rows) +
                    " rows and order " + std::to_string(order) + " must be [" +
                    std::to_string(x.rows) + ", " + std::to_string(order + 1) + "]");
          return coefficients_of(varnholt::jet_compose(x, derivatives.data()));
        });
      },
      py::arg("n"), py::arg("order"), py::arg("a"), py::arg("derivatives"));
  m.def(
      "jet_linear",
      [](std::int64_t n, int order, const Coefficients& A, const Coefficients& a) {
        return guarded([&] {
          const Jet x = jet_of(a, n, order);
          // The usual rule of a matrix product: a [2, 3] matrix needs a jet of 3 rows and gives
          // one of 2.
          if (A.ndim() != 2 || A.shape(1) != x.rows)
            throw varnholt::Error(
                "varnholt:jets:rows", "a matrix times a jet of " + std::to_string(x.rows) +
                                          " rows needs " + std::to_string(x.rows) + " columns");
          return coefficients_of(varnholt::jet_linear(A.data(), A.shape(0), x));
        });
      },
      py::arg("n"), py::arg("order"), py::arg("A"), py::arg("a"));
  m.def(
      "jet_derivatives",
      [](std::int64_t n, int order, const Coefficients& a, int k) {
        return guarded([&] {
          const Jet x = jet_of(a, n, order);
          const std::vector<double> D = varnholt::jet_derivatives(x, k);
          // The column count is derived from the size: 24 values over 4 rows make 6 columns. A jet
          // without rows gives [0, 0] instead of dividing by zero.
          return fortran(D, x.rows, x.rows == 0 ? 0 : static_cast<std::int64_t>(D.size()) / x.rows);
        });
      },
      py::arg("n"), py::arg("order"), py::arg("a"), py::arg("k"));
  m.def(
      "jet_from_derivatives",
      [](std::int64_t n, const Coefficients& values, const std::vector<Coefficients>& D) {
        return guarded([&] {
          // The number of entries in values, whatever its shape, sets the row count that each
          // derivative array must match.
          const std::int64_t rows = values.size();
          // Borrowed pointers into the arrays of D, which the argument keeps alive during the
          // call. No order is passed on; the number of views carries it. An empty D leaves the
          // list empty.
          std::vector<const double*> views;
          for (std::size_t k = 1; k <= D.size(); ++k) {
            const Coefficients& d = D[k - 1];
            // D[0] holds order 1, so k runs one ahead of the index. With n = 2 and k = 3 the array
            // needs C(4, 3) = 4 columns.
            if (d.ndim() != 2 || d.shape(0) != rows ||
                d.shape(1) != varnholt::sorted_tuple_count(n, static_cast<int>(k)))
              throw varnholt::Error(
                  "varnholt:jets:shape", "the packed derivative array of order " +
                                             std::to_string(k) + " must be [rows, C(n+k-1, k)]");
            views.push_back(d.data());
          }
          return coefficients_of(varnholt::jet_from_derivatives(values.data(), views, rows, n));
        });
      },
      py::arg("n"), py::arg("values"), py::arg("D"));
  m.def(
      "jet_check_fixed_point",
      [](std::int64_t n, int order, const Coefficients& a, const Coefficients& x0,
         double tolerance) {
        guarded([&] {
          const Jet map = jet_of(a, n, order);
          // The C++ check gets no length for x0, so a mismatch has to be refused before the call.
          if (x0.size() != map.rows)
            throw varnholt::Error(
                "varnholt:jets:fixedPoint",
                "x0 has " + std::to_string(x0.size()) + " entries for a map of " +
                    std::to_string(map.rows) + " functions");
          varnholt::jet_check_fixed_point(map, x0.data(), tolerance);
          // The value is dropped and Python receives None; a failed check shows only as an
          // exception.
          return 0;
        });
      },
      py::arg("n"), py::arg("order"), py::arg("a"), py::arg("x0"), py::arg("tolerance"));
  m.def(
      "taylor_from_derivatives",
      [](const Coefficients& D, std::int64_t n, int k, bool inverse) {
        return guarded([&] {
          // Here the array holds a single order k, not a whole jet, so its width is the count of
          // sorted tuples of that order.
          if (D.ndim() != 2 || D.shape(1) != varnholt::sorted_tuple_count(n, k))
            throw varnholt::Error(
                "varnholt:jets:shape",
                "a packed array of order " + std::to_string(k) + " over " + std::to_string(n) +
                    " variables must have " + std::to_string(varnholt::sorted_tuple_count(n, k)) +
                    " columns");
          // Both directions keep the shape, so the result takes the extents of D and is written
          // straight into a new array, leaving the input unchanged.
          py::array_t<double, py::array::f_style> out({D.shape(0), D.shape(1)});
          // inverse turns Taylor coefficients back into derivatives; the default goes from
          // derivatives to coefficients.
          if (inverse)
            varnholt::derivatives_from_taylor(D.data(), D.shape(0), n, k, out.mutable_data());
          else
            varnholt::taylor_from_derivatives(D.data(), D.shape(0), n, k, out.mutable_data());
          return py::array(std::move(out));
        });
      },
      py::arg("D"), py::arg("n"), py::arg("k"), py::arg("inverse") = false);
}

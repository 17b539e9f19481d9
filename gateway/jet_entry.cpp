// varnholt_jet_op(OP, ...): the arithmetic of varnholt_jet objects, one operation per call, on
// plain arrays of Taylor coefficients C [rows, C(n+K, K)] (varnholt/jets.hpp). The class in
// matlab/varnholt_jet.m holds C, n and K and calls this for every operation, so every host runs
// the same C++ arithmetic with the same bits.
//
//   C = varnholt_jet_op('variables', x0, K)
//   C = varnholt_jet_op(OP, nA, KA, A, nB, KB, B)     OP: add subtract multiply divide
//   C = varnholt_jet_op(OP, n, K, A, s)               OP: add_scalar scale divide_scalar power
//   C = varnholt_jet_op(F, n, K, A)                   F: exp log ... erf negate reciprocal
//   C = varnholt_jet_op('compose', n, K, A, Dphi)     Dphi [rows, K+1]: phi^(k) at each value
//   C = varnholt_jet_op('linear', M, n, K, A)         M [m, rows]: M * A
//   D = varnholt_jet_op('derivatives', n, K, A, k)    the packed derivative array of order k
//   C = varnholt_jet_op('from_derivatives', n, values, {D1, ..., DK})
//   T = varnholt_jet_op('taylor_from_derivatives' | 'derivatives_from_taylor', P, n, k)
//   varnholt_jet_op('check_fixed_point', n, K, A, x0, tolerance)   an error unless A(x0) = x0
#include "gateway/jet_entry.hpp"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "gateway/entry_support.hpp"
#include "kernel_common/sorted_tuples.hpp"
#include "varnholt/jets.hpp"
#include "varnholt/max_order.hpp"

namespace varnholt::gateway {

namespace {

constexpr const char* kUsage = "Call as C = varnholt_jet_op(OP, ...); see help varnholt_jet_op.";

// Anything but a one-element real double array reaches the range check as NaN, the value scalar()
// gives for it, so a wrong kind of input and a number out of range share one message. The caller
// may pass its own identifier, as the order checks do.
std::int64_t whole_input(MxArray* const* a, const char* what, double lowest, double highest,
                         const char* id = "varnholt:jets:inputType") {
  const double x = scalar(a);
  if (!engine::whole(x, lowest, highest))
    raise(id, "%s must be a whole number from %.0f to %.0f.", what, lowest, highest);
  // The bounds were tested on the double first, because casting a double that does not fit the
  // integer type is undefined.
  return static_cast<std::int64_t>(x);
}

double real_scalar(MxArray* const* a, const char* what) {
  // The kind is tested here rather than through scalar(), whose NaN could not be told from a NaN
  // the caller passed as the value. NaN and infinities therefore go through to the operation.
  if (!real_double(a) || element_count(a) != 1)
    raise("varnholt:jets:inputType", "%s must be a real double scalar.", what);
  return MXGETPR(a)[0];
}

// Rows and columns of a real double matrix.
struct Matrix {
  // Borrowed from the host's input array, not copied, so it must not be used after the call ends.
  const double* data;
  std::int64_t rows, columns;
};

Matrix matrix_input(MxArray* const* a, const char* what) {
  // Arrays of more than two dimensions are refused, since only dims[0] and dims[1] are carried on.
  // An empty matrix passes, with zero rows or columns.
  if (!real_double(a) || MXGETNUMBEROFDIMENSIONS730(a) != 2)
    raise("varnholt:jets:inputType", "%s must be a real double matrix.", what);
  const std::int64_t* dims = MXGETDIMENSIONS730(a);
  return {MXGETPR(a), dims[0], dims[1]};
}

int order_input(MxArray* const* a) {
  return static_cast<int>(whole_input(a, "The order of a jet", 1, jet_max_order(), "varnholt:jets:order"));
}

// The jet of inputs (n, K, C) at prhs[first..first+2].
Jet jet_input(MxArray* const* prhs, int first) {
  const std::int64_t n = whole_input(&prhs[first], "The variable count", 1, 1e9);
  const int order = order_input(&prhs[first + 1]);
  const Matrix c = matrix_input(&prhs[first + 2], "The coefficients");
  // The width must agree with n and K before the data is read, since the pointer alone carries no
  // size. For n = 2 and K = 3 it is C(5, 3) = 10 columns. The number of rows is free and becomes
  // that of the jet.
  if (c.columns != jet_length(n, order))
    raise("varnholt:jets:shape",
          "The coefficients of a jet over %lld variables of order %d must have %lld columns; "
          "they have %lld.",
          static_cast<long long>(n), order, static_cast<long long>(jet_length(n, order)),
          static_cast<long long>(c.columns));
  return jet_from_coefficients(c.data, c.rows, n, order);
}

// The caller must see that v holds exactly rows * columns values: the copy goes by v's size, so a
// longer v would overrun the array and a shorter one would leave elements unset.
MxArray* matrix_output(const std::vector<double>& v, std::int64_t rows, std::int64_t columns) {
  const std::int64_t dims[2] = {rows, columns};
  MxArray* out = create(2, dims);
  if (!v.empty()) std::memcpy(MXGETPR(&out), v.data(), v.size() * sizeof(double));
  return out;
}

MxArray* jet_output(const Jet& j) {
  return matrix_output(j.c, j.rows, jet_length(j.variables, j.order));
}

// The count is exact and includes OP itself. Each operation calls this before it reads its other
// inputs, so no prhs index past nrhs is touched.
void need_inputs(std::int64_t nrhs, std::int64_t count, const char* op) {
  if (nrhs != count)
    raise("varnholt:jets:nInput", "varnholt_jet_op('%s', ...) takes %lld inputs.", op,
          static_cast<long long>(count));
}

// Finds the operation by name, checks its inputs, computes into C++ storage and creates the host
// array last, so a failure during the arithmetic comes before any output exists. Errors of the jet
// functions leave as Error and are translated by jet_mexfunction.
MxArray* run(const char* op, std::int64_t nrhs, MxArray* const* prhs) {
  // A placeholder: f is used only after jet_function_named has accepted the name and been given
  // its address.
  JetFunction f = JetFunction::exp;
  if (std::strcmp(op, "variables") == 0) {
    need_inputs(nrhs, 3, op);
    const Matrix x0 = matrix_input(&prhs[1], "x0");
    // Row, column or matrix, x0 is taken as one list: its element count is the number of
    // variables.
    return jet_output(jet_variables(x0.data, x0.rows * x0.columns, order_input(&prhs[2])));
  }
  if (std::strcmp(op, "add") == 0 || std::strcmp(op, "subtract") == 0 ||
      std::strcmp(op, "multiply") == 0 || std::strcmp(op, "divide") == 0) {
    need_inputs(nrhs, 7, op);
    const Jet a = jet_input(prhs, 1), b = jet_input(prhs, 4);
    // The first letter is enough because the test above admits just these four names. Another
    // operation added to this group needs a letter of its own, or a full comparison.
    return jet_output(op[0] == 'a'   ? jet_add(a, b)
                      : op[0] == 's' ? jet_subtract(a, b)
                      : op[0] == 'm' ? jet_multiply(a, b)
                                     : jet_divide(a, b));
  }
  if (std::strcmp(op, "add_scalar") == 0 || std::strcmp(op, "scale") == 0 ||
      std::strcmp(op, "divide_scalar") == 0 || std::strcmp(op, "power") == 0) {
    need_inputs(nrhs, 5, op);
    const Jet a = jet_input(prhs, 1);
    const double s = real_scalar(&prhs[4], "The scalar");
    return jet_output(op[0] == 'a'   ? jet_add_scalar(a, s)
                      : op[0] == 's' ? jet_scale(a, s)
                      : op[0] == 'd' ? jet_divide_scalar(a, s)
                                     : jet_power(a, s));
  }
  if (std::strcmp(op, "negate") == 0 || std::strcmp(op, "reciprocal") == 0 ||
      jet_function_named(op, &f)) {
    need_inputs(nrhs, 4, op);
    const Jet a = jet_input(prhs, 1);
    return jet_output(std::strcmp(op, "negate") == 0       ? jet_negate(a)
                      : std::strcmp(op, "reciprocal") == 0 ? jet_reciprocal(a)
                                                           : jet_apply(f, a));
  }
  if (std::strcmp(op, "compose") == 0) {
    need_inputs(nrhs, 5, op);
    const Jet a = jet_input(prhs, 1);
    const Matrix d = matrix_input(&prhs[4], "The derivatives");
    // Column k + 1 holds the derivative of order k, starting with the value itself, so a jet of
    // order 3 needs 4 columns. Only the data pointer goes on to jet_compose, so the shape has to
    // be settled here.
    if (d.rows != a.rows || d.columns != a.order + 1)
      raise("varnholt:jets:derivatives",
            "The derivatives of a function composed with a jet of %lld rows and order %d must "
            "be [%lld, %d].",
            static_cast<long long>(a.rows), a.order, static_cast<long long>(a.rows), a.order + 1);
    return jet_output(jet_compose(a, d.data));
  }
  if (std::strcmp(op, "linear") == 0) {
    need_inputs(nrhs, 5, op);
    const Matrix M = matrix_input(&prhs[1], "The matrix");
    // The matrix comes before the jet in this call, so n, K and A sit one position later than in
    // the other operations.
    const Jet a = jet_input(prhs, 2);
    if (M.columns != a.rows)
      raise("varnholt:jets:rows", "A matrix times a jet of %lld rows needs %lld columns.",
            static_cast<long long>(a.rows), static_cast<long long>(a.rows));
    return jet_output(jet_linear(M.data, M.rows, a));
  }
  if (std::strcmp(op, "derivatives") == 0) {
    need_inputs(nrhs, 5, op);
    const Jet a = jet_input(prhs, 1);
    // The upper limit is the jet's own order, so the jet has to be read before k.
    const int k = static_cast<int>(whole_input(&prhs[4], "The order k", 1, a.order, "varnholt:jets:order"));
    return matrix_output(jet_derivatives(a, k), a.rows, common::sorted_tuple_count(a.variables, k));
  }
  if (std::strcmp(op, "from_derivatives") == 0) {
    need_inputs(nrhs, 4, op);
    const std::int64_t n = whole_input(&prhs[1], "The variable count", 1, 1e9);
    const Matrix values = matrix_input(&prhs[2], "The values");
    const std::int64_t rows = values.rows * values.columns;
    ArrayView views[kMaxOrder];
    // At most kMaxOrder views are filled, yet the count returned is the cell's full length. The
    // range check that follows must therefore stay ahead of the loop, which would otherwise read
    // views that were never set.
    const int count = read_cell(&prhs[3], 'D', views, kMaxOrder, "jets");
    if (count < 1 || count > jet_max_order())
      raise("varnholt:jets:order", "D must hold the derivative arrays of orders 1 to K, K from 1 to %d.",
            jet_max_order());
    std::vector<const double*> D;
    for (int k = 1; k <= count; ++k) {
      const ArrayView& v = views[k - 1];
      // The number of dimensions is tested first, then the extents. The order is the position in
      // the cell: D{1} has order 1, D{2} order 2, and each has one row per entry of the values.
      if (v.ndims != 2 || v.dims[0] != rows || v.dims[1] != common::sorted_tuple_count(n, k))
        raise("varnholt:jets:shape", "D{%d} must be packed, [%lld, %lld].", k,
              static_cast<long long>(rows), static_cast<long long>(common::sorted_tuple_count(n, k)));
      D.push_back(v.data);
    }
    return jet_output(jet_from_derivatives(values.data, D, rows, n));
  }
  if (std::strcmp(op, "check_fixed_point") == 0) {
    need_inputs(nrhs, 6, op);
    const Jet map = jet_input(prhs, 1);
    const Matrix x0 = matrix_input(&prhs[4], "x0");
    if (x0.rows * x0.columns != map.rows)
      raise("varnholt:jets:fixedPoint", "x0 has %lld entries for a map of %lld functions.",
            static_cast<long long>(x0.rows * x0.columns), static_cast<long long>(map.rows));
    jet_check_fixed_point(map, x0.data, real_scalar(&prhs[5], "The tolerance"));
    // The check reports failure by throwing. On success an empty 0-by-0 array is returned, because
    // the entry stores a result for every operation.
    return matrix_output({}, 0, 0);
  }
  const bool to_taylor = std::strcmp(op, "taylor_from_derivatives") == 0;
  if (to_taylor || std::strcmp(op, "derivatives_from_taylor") == 0) {
    need_inputs(nrhs, 4, op);
    const Matrix P = matrix_input(&prhs[1], "The packed array");
    const std::int64_t n = whole_input(&prhs[2], "The variable count", 1, 1e9);
    const int k = order_input(&prhs[3]);
    if (P.columns != common::sorted_tuple_count(n, k))
      raise("varnholt:jets:shape", "A packed array of order %d over %lld variables has %lld columns.",
            k, static_cast<long long>(n), static_cast<long long>(common::sorted_tuple_count(n, k)));
    // Both conversions keep the shape of P, so one buffer of its size serves either direction.
    std::vector<double> out(static_cast<std::size_t>(P.rows * P.columns));
    if (to_taylor)
      taylor_from_derivatives(P.data, P.rows, n, k, out.data());
    else
      derivatives_from_taylor(P.data, P.rows, n, k, out.data());
    return matrix_output(out, P.rows, P.columns);
  }
  raise("varnholt:jets:operation", "Unknown operation '%s'. %s", op, kUsage);
}

}  // namespace

void jet_mexfunction(std::int64_t nlhs, MxArray** plhs, std::int64_t nrhs, MxArray* const* prhs) {
  if (nrhs < 1) raise("varnholt:jets:nInput", "%s", kUsage);
  if (nlhs > 1) raise("varnholt:jets:nOutput", "One output.");
  // Room for names of up to 31 characters and the NUL; text_of refuses longer ones. The longest
  // names spelled out in run have 23.
  char op[32];
  if (text_of(&prhs[0], op, sizeof op) != Text::ok)
    raise("varnholt:jets:operation", "OP must be the name of an operation. %s", kUsage);
  // The frame that raises host errors catches HostError and bad_alloc only, so an Error from the
  // jet functions has to be turned into a HostError here. The HostErrors of the input checks pass
  // through unchanged.
  try {
    plhs[0] = run(op, nrhs, prhs);
  } catch (const Error& x) {
    raise(x);
  }
}

}  // namespace varnholt::gateway

// Truncated Taylor arithmetic on packed arrays (jets): derivative arrays of the user's own
// functions, from ordinary code on them.
//
// A jet of order K over n variables holds, for each of its rows, the Taylor polynomial of one
// scalar function at a point x0, truncated after degree K:
//   f(x0 + h) = sum over monomials h^alpha of c[alpha] h^alpha,  |alpha| = 0..K.
// The coefficients are stored column-major as c [rows, jet_length(n, K)], one column per
// monomial, monomials by degree and, within a degree d, in the packed layout's order of sorted
// tuples (i1 <= ... <= id, lexicographic with i1 slowest; see sorted_tuples in propagate.hpp).
// They are Taylor coefficients: the derivative array entry of a sorted tuple is alpha! times
// its coefficient (alpha! the product of the factorials of each index's multiplicity), which
// jet_derivatives and jet_from_derivatives convert.
//
// Every operation is formed in a fixed order (a product sums its pairs of monomials in a fixed
// table order, a function of a jet is a Horner sum of its Taylor series), so the same operations
// in the same order give the same bits on every run, machine and host. Rows are independent:
// a binary operation takes jets of the same row count, or one jet of one row that applies to
// every row of the other.
//
// Errors (a jet of another order or variable count, an order outside 1..jet_max_order(), row counts
// that do not fit, tables too large for memory) throw Error with identifiers
// varnholt:jets:...; memory that runs out throws std::bad_alloc; an installed interrupt poll may
// throw.
#pragma once

#include <cstdint>
#include <vector>

#include "varnholt/propagate.hpp"

namespace varnholt {

struct Jet {
  std::int64_t rows = 0;
  std::int64_t variables = 0;
  int order = 0;
  std::vector<double> c;  // [rows, jet_length(variables, order)], column-major
};

// The elementary functions a jet can be passed through.
enum class JetFunction {
  exp, log, log1p, expm1, sqrt, sin, cos, tan, sinh, cosh, tanh, atan, asin, acos, erf
};

// The highest order of a jet.
VARNHOLT_API int jet_max_order();

// The function of that name ("exp", "log", ..., "erf": the enumerators' names); false for none.
VARNHOLT_API bool jet_function_named(const char* name, JetFunction* f);

// C(n+K, K): the monomials of degree 0..K over n variables (saturates at INT64_MAX).
VARNHOLT_API std::int64_t jet_length(std::int64_t n, int order);

// n jets of one row each, stacked: row i is the variable x_i = x0[i] + h_i.
VARNHOLT_API Jet jet_variables(const double* x0, std::int64_t n, int order);
// rows constant jets: row r holds values[r].
VARNHOLT_API Jet jet_constant(const double* values, std::int64_t rows, std::int64_t n, int order);
// A jet from coefficients c [rows, jet_length(n, order)] (checked for size).
VARNHOLT_API Jet jet_from_coefficients(const double* c, std::int64_t rows, std::int64_t n,
                                       int order);

VARNHOLT_API Jet jet_add(const Jet& a, const Jet& b);
VARNHOLT_API Jet jet_subtract(const Jet& a, const Jet& b);
VARNHOLT_API Jet jet_multiply(const Jet& a, const Jet& b);
VARNHOLT_API Jet jet_divide(const Jet& a, const Jet& b);
VARNHOLT_API Jet jet_negate(const Jet& a);
// a + s and s * a for a scalar s (s - a is jet_add(jet_negate(a), s), s / a is s * 1/a).
VARNHOLT_API Jet jet_add_scalar(const Jet& a, double s);
VARNHOLT_API Jet jet_scale(const Jet& a, double s);
VARNHOLT_API Jet jet_divide_scalar(const Jet& a, double s);  // a / s, each coefficient divided
// 1 / a.
VARNHOLT_API Jet jet_reciprocal(const Jet& a);
// a^p: an integer p by repeated products (exact for polynomials, any sign of the value; p < 0
// through the reciprocal), any other p through the Taylor series of t^p at the value.
VARNHOLT_API Jet jet_power(const Jet& a, double p);
VARNHOLT_API Jet jet_apply(JetFunction f, const Jet& a);
// phi(a) for a univariate phi given by its derivatives at each row's value:
// derivatives [a.rows, a.order + 1], column k holding phi^(k)(a0) of row r.
VARNHOLT_API Jet jet_compose(const Jet& a, const double* derivatives);

// The rows of a (zero-based) in the order given; several jets' rows one after another.
VARNHOLT_API Jet jet_rows(const Jet& a, const std::vector<std::int64_t>& rows);
VARNHOLT_API Jet jet_stack(const std::vector<const Jet*>& jets);
// A * a for a constant matrix A [m, a.rows]: row i is sum_j A(i, j) a_j, j ascending.
VARNHOLT_API Jet jet_linear(const double* A, std::int64_t m, const Jet& a);

// The values [rows] and the packed derivative array of order k [rows, C(n+k-1, k)].
VARNHOLT_API std::vector<double> jet_values(const Jet& a);
VARNHOLT_API std::vector<double> jet_derivatives(const Jet& a, int k);
// A jet from values [rows] (or null: zero) and packed derivative arrays D[k-1] of orders
// 1..D.size() [rows, C(n+k-1, k)].
VARNHOLT_API Jet jet_from_derivatives(const double* values, const std::vector<const double*>& D,
                                      std::int64_t rows, std::int64_t n);

// Conversions of one packed array of order k between derivatives and Taylor coefficients:
// C[:, r] = D[:, r] / alpha!(r) and back (exact where alpha! is a power of two).
VARNHOLT_API void taylor_from_derivatives(const double* D, std::int64_t rows, std::int64_t n,
                                          int k, double* C);
VARNHOLT_API void derivatives_from_taylor(const double* C, std::int64_t rows, std::int64_t n,
                                          int k, double* D);

// The check that x0 is a fixed point of a map's jet (n rows over n variables), g(x0) = x0, as
// propagate composes the map's derivatives there: every |g_i(x0) - x0_i| at most
// tolerance * max(1, |x0_i|), else Error varnholt:jets:fixedPoint naming the largest
// residual (relative to its bound).
VARNHOLT_API void jet_check_fixed_point(const Jet& map, const double* x0, double tolerance);

inline Jet operator+(const Jet& a, const Jet& b) { return jet_add(a, b); }
inline Jet operator-(const Jet& a, const Jet& b) { return jet_subtract(a, b); }
inline Jet operator*(const Jet& a, const Jet& b) { return jet_multiply(a, b); }
inline Jet operator/(const Jet& a, const Jet& b) { return jet_divide(a, b); }
inline Jet operator-(const Jet& a) { return jet_negate(a); }
inline Jet operator+(const Jet& a, double s) { return jet_add_scalar(a, s); }
inline Jet operator+(double s, const Jet& a) { return jet_add_scalar(a, s); }
inline Jet operator-(const Jet& a, double s) { return jet_add_scalar(a, -s); }
inline Jet operator-(double s, const Jet& a) { return jet_add_scalar(jet_negate(a), s); }
inline Jet operator*(const Jet& a, double s) { return jet_scale(a, s); }
inline Jet operator*(double s, const Jet& a) { return jet_scale(a, s); }
inline Jet operator/(const Jet& a, double s) { return jet_divide_scalar(a, s); }
inline Jet operator/(double s, const Jet& a) { return jet_scale(jet_reciprocal(a), s); }

}  // namespace varnholt

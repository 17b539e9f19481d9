/*
 * Writes the Taylor coefficients c[0..order] of an elementary function about a0 into the caller's
 * array, which must hold order + 1 values. function_coefficients picks a direct formula or a
 * recurrence for each function. For atan, asin, acos and erf it builds the series of the
 * derivative in a local array and integrates that into c, setting c[0] from the standard library.
 */
#include "engine/univariate_series.hpp"

#include <cmath>

#include "varnholt/max_order.hpp"

namespace varnholt::engine {

namespace {

// Sizes the local series for orders up to kMaxOrder; a larger order would write past its end.
constexpr int kTerms = kMaxOrder + 1;

// c[k] = d[k mod 4] / k!: functions whose derivatives cycle with period four (or two).
void cyclic(const double (&d)[4], int order, double* c) {
  // For sin at 0, d = {0, 1, 0, -1} gives 0, 1, 0, -1/6.
  double factorial = 1;
  for (int k = 0; k <= order; ++k) {
    if (k > 0) factorial *= k;
    c[k] = d[k % 4] / factorial;
  }
}

// v[k+1] = w[k] / (k+1) for k < order: the series of an integral, v[0] given.
void integrate(const double* w, int order, double* v) {
  // Reads w only below order, and writes nothing for order 0.
  for (int k = 0; k < order; ++k)
    v[k + 1] = w[k] / (k + 1);
}

// w = q^p for a series q with q[j] = 0 beyond j = 2:
// k q0 w_k = sum_{j=1..min(k,2)} (p j - (k - j)) q_j w_{k-j}.
void quadratic_power(const double (&q)[3], double p, int order, double* w) {
  // Comes from matching powers of t in q w' = p q' w. q[0] must not be zero, since each step
  // divides by it. For q = 1 + t^2 and p = -1 it yields 1, 0, -1.
  w[0] = std::pow(q[0], p);
  for (int k = 1; k <= order; ++k) {
    double s = 0;
    for (int j = 1; j <= 2 && j <= k; ++j)
      s += (p * j - (k - j)) * q[j] * w[k - j];
    w[k] = s / (k * q[0]);
  }
}

// v' = 1 + sign v^2 (tan: sign +1, tanh: -1), v[0] given.
void riccati(double sign, int order, double* v) {
  // Each step needs only v[0..k], so v[0] must be set before the call. The constant 1 enters at k
  // = 0 alone. From v[0] = 0 with sign +1 the result is 0, 1, 0, 1/3.
  for (int k = 0; k < order; ++k) {
    double s = k == 0 ? 1.0 : 0.0;
    double square = 0;
    for (int j = 0; j <= k; ++j)
      square += v[j] * v[k - j];
    s += sign * square;
    v[k + 1] = s / (k + 1);
  }
}

}  // namespace

void power_coefficients(double p, double a0, int order, double* c) {
  double binomial = 1;
  for (int k = 0; k <= order; ++k) {
    // Updates binomial(p, k) from its predecessor: p = 0.5 gives 1, 0.5, -0.125.
    if (k > 0) binomial = binomial * (p - (k - 1)) / k;
    c[k] = binomial * std::pow(a0, p - k);
  }
}

void function_coefficients(JetFunction f, double a0, int order, double* c) {
  double w[kTerms];
  switch (f) {
    case JetFunction::exp:
    case JetFunction::expm1: {
      const double e = std::exp(a0);
      double term = e;
      for (int k = 0; k <= order; ++k) {
        if (k > 0) term /= k;
        c[k] = term;
      }
      // Only the constant term differs from exp; std::expm1 keeps the digits that e - 1 would lose
      // near zero.
      if (f == JetFunction::expm1) c[0] = std::expm1(a0);
      return;
    }
    case JetFunction::log:
    case JetFunction::log1p: {
      // log(u + t) = log u + sum_k (-1)^(k+1) t^k / (k u^k).
      const double u = f == JetFunction::log ? a0 : 1.0 + a0;
      // log1p takes a0 itself, because forming 1 + a0 first would round away a small a0.
      c[0] = f == JetFunction::log ? std::log(a0) : std::log1p(a0);
      double inverse_power = 1;
      for (int k = 1; k <= order; ++k) {
        inverse_power /= u;
        c[k] = (k % 2 == 1 ? inverse_power : -inverse_power) / k;
      }
      return;
    }
    case JetFunction::sqrt:
      power_coefficients(0.5, a0, order, c);
      c[0] = std::sqrt(a0);
      return;
    case JetFunction::sin: {
      const double s = std::sin(a0), co = std::cos(a0);
      cyclic({s, co, -s, -co}, order, c);
      return;
    }
    case JetFunction::cos: {
      const double s = std::sin(a0), co = std::cos(a0);
      cyclic({co, -s, -co, s}, order, c);
      return;
    }
    case JetFunction::sinh: {
      const double s = std::sinh(a0), co = std::cosh(a0);
      cyclic({s, co, s, co}, order, c);
      return;
    }
    case JetFunction::cosh: {
      const double s = std::sinh(a0), co = std::cosh(a0);
      cyclic({co, s, co, s}, order, c);
      return;
    }
    case JetFunction::tan:
      c[0] = std::tan(a0);
      riccati(1.0, order, c);
      return;
    case JetFunction::tanh:
      c[0] = std::tanh(a0);
      riccati(-1.0, order, c);
      return;
    case JetFunction::atan:
      // The expansion of 1 + (a0 + t)^2 in powers of t; its inverse is the derivative of atan.
      quadratic_power({1.0 + a0 * a0, 2.0 * a0, 1.0}, -1.0, order, w);
      c[0] = std::atan(a0);
      integrate(w, order, c);
      return;
    case JetFunction::asin:
    case JetFunction::acos: {
      quadratic_power({1.0 - a0 * a0, -2.0 * a0, -1.0}, -0.5, order, w);
      // The derivative of acos is that of asin negated.
      if (f == JetFunction::acos)
        for (int k = 0; k < order; ++k) w[k] = -w[k];
      c[0] = f == JetFunction::asin ? std::asin(a0) : std::acos(a0);
      integrate(w, order, c);
      return;
    }
    case JetFunction::erf: {
      // e = exp(s) for s = -(a0 + t)^2: k e_k = sum_{j=1..min(k,2)} j s_j e_{k-j}.
      const double s[3] = {-a0 * a0, -2.0 * a0, -1.0};
      w[0] = std::exp(s[0]);
      // Stops below order, as integrate reads no further.
      for (int k = 1; k < order; ++k) {
        double sum = 0;
        for (int j = 1; j <= 2 && j <= k; ++j)
          sum += j * s[j] * w[k - j];
        w[k] = sum / k;
      }
      const double two_over_root_pi = 1.1283791670955126;  // 2 / sqrt(pi)
      for (int k = 0; k < order; ++k) w[k] *= two_over_root_pi;
      c[0] = std::erf(a0);
      integrate(w, order, c);
      return;
    }
  }
}

}  // namespace varnholt::engine

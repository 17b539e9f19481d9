// Taylor coefficients of the elementary functions at a point: c[k] = phi^(k)(a0) / k!, k = 0..K,
// the series of phi(a0 + t) that a jet is composed with. Closed forms where the derivatives are
// plain (exp, log, powers, the trigonometric and hyperbolic pairs); otherwise the recurrences of
// the functions' differential equations (tan' = 1 + tan^2, atan' = 1/(1+t^2), asin' and acos' =
// +-(1-t^2)^(-1/2), erf' = 2/sqrt(pi) exp(-t^2)) on series of length K+1, each coefficient
// summed in ascending index order.
#pragma once

#include "varnholt/jets.hpp"

namespace varnholt::engine {

void function_coefficients(JetFunction f, double a0, int order, double* c);

// c[k] = binomial(p, k) a0^(p-k): the series of (a0 + t)^p.
void power_coefficients(double p, double a0, int order, double* c);

}  // namespace varnholt::engine

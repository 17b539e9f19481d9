#include "engine/gaussian_factor.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "compute/thread_count.hpp"
#include "engine/derivative_arrays.hpp"
#include "engine/symmetric_eigen.hpp"

namespace varnholt::engine {

GaussianFactor gaussian_factor(const char* function, const double* Sigma, std::int64_t n,
                               int threads, Notation notation) {
  const auto entry = [&](std::int64_t a, std::int64_t b) {
    const std::int64_t one_based[2] = {a + 1, b + 1};
    return subscript_text(notation, one_based, 2);
  };
  double largest = 0;
  for (std::int64_t i = 0; i < n * n; ++i) {
    if (!std::isfinite(Sigma[i]))
      fail(function, "notFinite", "Sigma%s is %s: Sigma must be finite.", entry(i % n, i / n).text,
           std::isnan(Sigma[i]) ? "NaN"
           : Sigma[i] > 0       ? "Inf"
                                : "-Inf");
    largest = std::max(largest, std::fabs(Sigma[i]));
  }
  const double asymmetry = 16 * DBL_EPSILON * largest;
  for (std::int64_t b = 0; b < n; ++b)
    for (std::int64_t a = b + 1; a < n; ++a)
      if (std::fabs(Sigma[a + b * n] - Sigma[b + a * n]) > asymmetry)
        fail(function, "notSymmetric",
             "Sigma must be symmetric: Sigma%s = %.17g, Sigma%s = %.17g.", entry(a, b).text,
             Sigma[a + b * n], entry(b, a).text, Sigma[b + a * n]);
  GaussianFactor f;
  f.n = n;
  if (n == 0) return f;
  // The decomposition runs on Sigma times 2^-scale, its largest magnitude in [1/4, 1): exact
  // where no element falls below the normal range, and far from overflow and underflow of the
  // squares and products it forms, whatever the scale of Sigma. scale is even, so that the
  // factor of Sigma is the factor of the scaled matrix times 2^(scale/2), exactly.
  int scale = 0;
  std::frexp(largest, &scale);
  scale += scale & 1;
  std::vector<double> A(static_cast<std::size_t>(n * n));
  for (std::int64_t b = 0; b < n; ++b)
    for (std::int64_t a = 0; a < n; ++a) {
      const double x = std::ldexp(Sigma[a + b * n], -scale);
      A[a + b * n] = a == b ? x : 0.5 * (x + std::ldexp(Sigma[b + a * n], -scale));
    }
  std::vector<double> lambda, Q;
  // One thread unless a count is named: the factor's own choice under the one rule.
  const CallContext context = call_context(
      kWidestFirst[0], compute::call_threads(named_threads(threads), [](int) { return 1; }));
  symmetric_eigen(function, n, A.data(), lambda, Q, context);
  double top = 0, bottom = 0;
  std::int64_t at = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    top = std::max(top, std::fabs(lambda[i]));
    if (lambda[i] < bottom) {
      bottom = lambda[i];
      at = i;
    }
  }
  const double rounding = 16 * static_cast<double>(n) * DBL_EPSILON * top;
  if (bottom < -rounding)
    fail(function, "indefinite",
         "Sigma must be positive semidefinite; it has the eigenvalue %.6g (largest magnitude "
         "%.6g), eigenvector %lld of %lld.",
         std::ldexp(bottom, scale), std::ldexp(top, scale), static_cast<long long>(at + 1),
         static_cast<long long>(n));
  for (std::int64_t i = 0; i < n; ++i) {
    if (lambda[i] <= rounding) continue;
    const double root = std::ldexp(std::sqrt(lambda[i]), scale / 2);
    for (std::int64_t k = 0; k < n; ++k)
      f.L.push_back(Q[k + i * n] * root);
    ++f.m;
  }
  return f;
}

}  // namespace varnholt::engine

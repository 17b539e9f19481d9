#include "engine/gaussian_factor.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/derivative_arrays.hpp"

namespace varnholt::engine {

namespace {

// A = V diag(lambda) V' for symmetric A [n, n] (overwritten): rotations over the pairs (p, q),
// p < q, in order, sweep after sweep until no element off the diagonal is left that changes the
// diagonal.
void jacobi_eigen(std::int64_t n, std::vector<double>& A, std::vector<double>& V) {
  V.assign(static_cast<std::size_t>(n * n), 0.0);
  for (std::int64_t i = 0; i < n; ++i)
    V[i + i * n] = 1;
  auto a = [&](std::int64_t i, std::int64_t j) -> double& { return A[i + j * n]; };
  constexpr int kMostSweeps = 100;
  for (int sweep = 0; sweep < kMostSweeps; ++sweep) {
    bool rotated = false;
    for (std::int64_t p = 0; p < n; ++p)
      for (std::int64_t q = p + 1; q < n; ++q) {
        const double apq = a(p, q);
        if (apq == 0) continue;
        const double app = a(p, p), aqq = a(q, q);
        // Negligible against both diagonal elements: set to zero.
        if (std::fabs(apq) <= DBL_EPSILON * 1e-3 * std::sqrt(std::fabs(app * aqq)) &&
            app != 0 && aqq != 0) {
          a(p, q) = a(q, p) = 0;
          continue;
        }
        rotated = true;
        const double theta = (aqq - app) / (2 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
        const double c = 1 / std::sqrt(t * t + 1), s = t * c;
        for (std::int64_t k = 0; k < n; ++k) {
          const double akp = a(k, p), akq = a(k, q);
          a(k, p) = c * akp - s * akq;
          a(k, q) = s * akp + c * akq;
        }
        for (std::int64_t k = 0; k < n; ++k) {
          const double apk = a(p, k), aqk = a(q, k);
          a(p, k) = c * apk - s * aqk;
          a(q, k) = s * apk + c * aqk;
        }
        a(p, q) = a(q, p) = 0;
        for (std::int64_t k = 0; k < n; ++k) {
          const double vkp = V[k + p * n], vkq = V[k + q * n];
          V[k + p * n] = c * vkp - s * vkq;
          V[k + q * n] = s * vkp + c * vkq;
        }
      }
    if (!rotated) return;
  }
}

}  // namespace

GaussianFactor gaussian_factor(const char* function, const double* Sigma, std::int64_t n,
                               Notation notation) {
  const auto entry = [&](std::int64_t a, std::int64_t b) {
    const std::int64_t one_based[2] = {a + 1, b + 1};
    return subscript_text(notation, one_based, 2);
  };
  double largest = 0;
  for (std::int64_t i = 0; i < n * n; ++i) {
    if (!std::isfinite(Sigma[i]))
      fail(function, "notFinite", "Sigma%s is %s: Sigma must be finite.", entry(i % n, i / n).text,
           std::isnan(Sigma[i]) ? "NaN" : Sigma[i] > 0 ? "Inf" : "-Inf");
    largest = std::max(largest, std::fabs(Sigma[i]));
  }
  const double asymmetry = 16 * DBL_EPSILON * largest;
  for (std::int64_t b = 0; b < n; ++b)
    for (std::int64_t a = b + 1; a < n; ++a)
      if (std::fabs(Sigma[a + b * n] - Sigma[b + a * n]) > asymmetry)
        fail(function, "notSymmetric",
             "Sigma must be symmetric: Sigma%s = %.17g, Sigma%s = %.17g.", entry(a, b).text,
             Sigma[a + b * n], entry(b, a).text, Sigma[b + a * n]);
  std::vector<double> A(static_cast<std::size_t>(n * n)), V;
  for (std::int64_t b = 0; b < n; ++b)
    for (std::int64_t a = 0; a < n; ++a)
      A[a + b * n] = a == b ? Sigma[a + b * n] : 0.5 * (Sigma[a + b * n] + Sigma[b + a * n]);
  jacobi_eigen(n, A, V);
  double top = 0, bottom = 0;
  std::int64_t at = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    top = std::max(top, std::fabs(A[i + i * n]));
    if (A[i + i * n] < bottom) {
      bottom = A[i + i * n];
      at = i;
    }
  }
  const double rounding = 16 * static_cast<double>(n) * DBL_EPSILON * top;
  if (bottom < -rounding)
    fail(function, "indefinite",
         "Sigma must be positive semidefinite; it has the eigenvalue %.6g (largest magnitude "
         "%.6g), eigenvector %lld of %lld.",
         bottom, top, static_cast<long long>(at + 1), static_cast<long long>(n));
  GaussianFactor f;
  f.n = n;
  for (std::int64_t i = 0; i < n; ++i) {
    const double lambda = A[i + i * n];
    if (lambda <= rounding) continue;
    const double root = std::sqrt(lambda);
    for (std::int64_t k = 0; k < n; ++k)
      f.L.push_back(V[k + i * n] * root);
    ++f.m;
  }
  return f;
}

}  // namespace varnholt::engine

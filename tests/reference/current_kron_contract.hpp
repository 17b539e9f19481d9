// The two primitives every stage is built from, with their rounding order fixed.
//
// kron(a, b): c[p*nb + q] = a[p] * b[q], first factor slowest; one rounded product per element.
// contract(A, w): r[t] = (...((0 + w[0]*A(t,0)) + w[1]*A(t,1)) + ...) + w[L-1]*A(t,L-1), the
// column index ascending outside, the rows inside, each product rounded before its sum.
// add(a, b, n, c): c[q] = a[q] + b[q], element by element; c may be a or b. Summed weights are
// built from it one pair at a time, innermost parentheses first.
#pragma once

#include <cstdint>

namespace varnholt::reference::current {

inline void kron(const double* a, std::int64_t na, const double* b, std::int64_t nb, double* c) {
  for (std::int64_t p = 0; p < na; ++p) {
    const double ap = a[p];
    for (std::int64_t q = 0; q < nb; ++q)
      c[p * nb + q] = ap * b[q];
  }
}

inline void add(const double* a, const double* b, std::int64_t n, double* c) {
  for (std::int64_t q = 0; q < n; ++q)
    c[q] = a[q] + b[q];
}

inline void contract(const double* A, std::int64_t N4, std::int64_t L, const double* w, double* r) {
  for (std::int64_t t = 0; t < N4; ++t)
    r[t] = 0.0;
  for (std::int64_t q = 0; q < L; ++q) {
    const double wq = w[q];
    const double* column = A + q * N4;
    for (std::int64_t t = 0; t < N4; ++t)
      r[t] = wq * column[t] + r[t];
  }
}

}  // namespace varnholt::reference::current

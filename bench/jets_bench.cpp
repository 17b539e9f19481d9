// Jets on one thread: the derivative arrays of a map of n variables made of elementary
// operations, from its code, at orders 4 to 12. Each component is
//   g_i = x_i + 0.05 sin(x_{i+1}) exp(-0.5 x_i^2) + 0.1 tanh(x_{i+2}) / (1 + x_i^2),
// indices modulo n: 12 jet operations per component (four of them through Taylor series).
// Prints the best of several runs of the whole map (variables, every operation, stacking, the
// packed derivative arrays of every order) per (n, order).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "varnholt/jets.hpp"

namespace {

using varnholt::Jet;
using varnholt::JetFunction;

constexpr int kOperationsPerComponent = 12;

std::vector<std::vector<double>> map_arrays(std::int64_t n, int order) {
  std::vector<double> x0(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) x0[static_cast<std::size_t>(i)] = 0.1 * static_cast<double>(i % 5) - 0.2;
  const Jet x = varnholt::jet_variables(x0.data(), n, order);
  std::vector<Jet> xi, g;
  for (std::int64_t i = 0; i < n; ++i) xi.push_back(varnholt::jet_rows(x, {i}));
  for (std::int64_t i = 0; i < n; ++i) {
    const Jet& a = xi[static_cast<std::size_t>(i)];
    const Jet& b = xi[static_cast<std::size_t>((i + 1) % n)];
    const Jet& c = xi[static_cast<std::size_t>((i + 2) % n)];
    const Jet square = a * a;
    const Jet bump = jet_apply(JetFunction::exp, -0.5 * square);
    const Jet wave = 0.05 * jet_apply(JetFunction::sin, b) * bump;
    const Jet damp = 0.1 * jet_apply(JetFunction::tanh, c) / (1.0 + square);
    g.push_back(a + wave + damp);
  }
  std::vector<const Jet*> rows;
  for (const Jet& j : g) rows.push_back(&j);
  const Jet map = varnholt::jet_stack(rows);
  std::vector<std::vector<double>> D;
  for (int k = 1; k <= order; ++k) D.push_back(varnholt::jet_derivatives(map, k));
  return D;
}

double best_seconds(std::int64_t n, int order) {
  double best = 1e300;
  map_arrays(n, order);  // the tables of (n, order), built once per shape
  for (int run = 0; run < 5; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const auto D = map_arrays(n, order);
    const std::chrono::duration<double> t = std::chrono::steady_clock::now() - start;
    best = std::min(best, t.count());
    if (D.empty()) return 0;
  }
  return best;
}

}  // namespace

int main() {
  std::printf("jets: the arrays of a map of n variables, %d operations per component, one thread\n",
              kOperationsPerComponent);
  std::printf("%4s %6s %11s %12s %12s\n", "n", "order", "operations", "best ms", "target ms");
  struct Case {
    std::int64_t n;
    int order;
    double target_ms;  // 0: none set
  };
  const Case cases[] = {{10, 4, 10}, {6, 8, 50}, {10, 6, 0}, {6, 12, 0}, {4, 12, 0}, {20, 4, 0}};
  for (const Case& c : cases) {
    const double ms = 1e3 * best_seconds(c.n, c.order);
    if (c.target_ms > 0)
      std::printf("%4lld %6d %11lld %12.3f %12.0f\n", static_cast<long long>(c.n), c.order,
                  static_cast<long long>(c.n * kOperationsPerComponent), ms, c.target_ms);
    else
      std::printf("%4lld %6d %11lld %12.3f %12s\n", static_cast<long long>(c.n), c.order,
                  static_cast<long long>(c.n * kOperationsPerComponent), ms, "-");
  }
  return 0;
}

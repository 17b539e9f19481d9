// The series method through the C++ interface (varnholt::propagate, packed layout): one step at
// the sizes of the targets on one thread beside a twentieth of the general-purpose
// differential-algebra library's times (as reported on an AMD EPYC family 26 core, not measured
// here), order four against the fast method, the long calls, and the scaling from one to eight
// threads at N4 = 64 for every order.
// Medians of repeated calls (at least three, about half a second).
//
//   bench_series            every table
//   bench_series targets | four | long | threads    one table
//   bench_series one N5 N4 K steps threads   one call's median, with the method's work per row
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kernel_series/driver.hpp"
#include "kernel_series/series_tables.hpp"
#include "varnholt/propagate.hpp"

namespace {

using varnholt::ArrayView;

double value(std::uint64_t e) {
  e = (e + 0x9e3779b97f4a7c15ull) * 0xbf58476d1ce4e5b9ull;
  e ^= e >> 31;
  return static_cast<double>(e >> 11) * 0x1p-53 - 0.5;
}

// Packed arrays of N4 rows and a contracting map over N5 variables up to order K.
struct Arrays {
  std::vector<std::vector<double>> F, G;
  std::vector<std::vector<std::int64_t>> Fd, Gd;
  std::vector<ArrayView> Fv, Gv;

  Arrays(std::int64_t N5, std::int64_t N4, int K) {
    for (int k = 1; k <= K; ++k) {
      const std::int64_t P = varnholt::sorted_tuple_count(N5, k);
      F.emplace_back(static_cast<std::size_t>(N4 * P));
      G.emplace_back(static_cast<std::size_t>(N5 * P));
      for (std::size_t e = 0; e < F.back().size(); ++e)
        F.back()[e] = value(e * 31 + static_cast<std::uint64_t>(k));
      for (std::size_t e = 0; e < G.back().size(); ++e)
        G.back()[e] = value(e * 37 + static_cast<std::uint64_t>(k) + 7) / static_cast<double>(N5);
      Fd.push_back({N4, k == 1 ? N5 : P});
      Gd.push_back({N5, k == 1 ? N5 : P});
    }
    for (int k = 0; k < K; ++k) {
      Fv.push_back({F[k].data(), Fd[k].data(), 2});
      Gv.push_back({G[k].data(), Gd[k].data(), 2});
    }
  }
};

double median_seconds(std::int64_t N5, std::int64_t N4, int K, std::int64_t steps, int threads,
                      const std::vector<std::int64_t>& keep, varnholt::Method method,
                      double budget = 0.5, std::size_t fewest = 3) {
  const Arrays a(N5, N4, K);
  varnholt::PropagateOptions o;
  o.method = method;
  o.layout = varnholt::Layout::packed;
  o.threads = threads;
  o.keep = keep;
  std::vector<double> t;
  double total = 0;
  while (t.size() < fewest || (total < budget && t.size() < 200)) {
    const auto start = std::chrono::steady_clock::now();
    const varnholt::PropagateResult r = varnholt::propagate(a.Fv, a.Gv, steps, o);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.push_back(s);
    total += s;
  }
  std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
  return t[t.size() / 2];
}

void targets() {
  struct Target {
    std::int64_t N5, N4;
    int K;
    double library;  // seconds of the differential-algebra library, one step, one thread
  };
  const Target list[] = {{6, 16, 4, 1.3e-3}, {6, 16, 6, 23e-3},  {6, 16, 8, 0.26},
                         {10, 32, 5, 0.45},  {10, 32, 6, 3.1},   {4, 8, 12, 71e-3}};
  std::printf("One step, one thread, packed (target: a twentieth of the library's time)\n");
  std::printf("| N5 | N4 | order | series | target | library/20 / series | fast | multiply-adds "
              "a row |\n|---|---|---|---|---|---|---|---|\n");
  for (const Target& t : list) {
    const double s = median_seconds(t.N5, t.N4, t.K, 1, 1, {1}, varnholt::Method::series);
    char fast[32] = "-";
    if (t.K <= 4)
      std::snprintf(fast, sizeof fast, "%.3g ms",
                    1e3 * median_seconds(t.N5, t.N4, t.K, 1, 1, {1}, varnholt::Method::fast));
    std::printf("| %lld | %lld | %d | %.3g ms | %.3g ms | %.2f | %s | %.3g |\n",
                static_cast<long long>(t.N5), static_cast<long long>(t.N4), t.K, 1e3 * s,
                1e3 * t.library / 20, t.library / 20 / s, fast,
                varnholt::series::series_step_work(t.N5, t.K));
    std::fflush(stdout);
  }
}

// Order four, where the fast method is the default: the two methods side by side.
void order_four() {
  std::printf("\nOrder four, one step, one thread, packed: series against fast\n");
  std::printf("| N5 | N4 | series | fast | fast / series |\n|---|---|---|---|---|\n");
  const std::int64_t sizes[][2] = {{4, 16}, {6, 16}, {12, 16}, {12, 64}, {20, 64}};
  for (const auto& z : sizes) {
    const double s = median_seconds(z[0], z[1], 4, 1, 1, {1}, varnholt::Method::series);
    const double f = median_seconds(z[0], z[1], 4, 1, 1, {1}, varnholt::Method::fast);
    std::printf("| %lld | %lld | %.3g ms | %.3g ms | %.2f |\n", static_cast<long long>(z[0]),
                static_cast<long long>(z[1]), 1e3 * s, 1e3 * f, f / s);
    std::fflush(stdout);
  }
}

double peak_megabytes() {
  struct rusage u;
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024;
}

// The long calls once each (they take seconds); the peak resident memory of this process after
// the first, which holds that call's inputs, outputs and workspace (run "bench_series long"
// alone for that figure).
void long_calls() {
  std::printf("\nLong calls, packed, one thread and the default threads (one call each)\n");
  std::printf("| call | one thread | default threads |\n|---|---|---|\n");
  const double one = median_seconds(20, 64, 6, 3, 1, {3}, varnholt::Method::series, 0, 1);
  const double peak = peak_megabytes();
  const double many = median_seconds(20, 64, 6, 3, 0, {3}, varnholt::Method::series, 0, 1);
  std::printf("| N5 = 20, N4 = 64, order 6, 3 steps keep-last | %.3g s | %.3g s |\n", one, many);
  std::vector<std::int64_t> all(20);
  for (int v = 0; v < 20; ++v)
    all[v] = v + 1;
  const double one20 = median_seconds(12, 28, 6, 20, 1, all, varnholt::Method::series, 0, 1);
  const double many20 = median_seconds(12, 28, 6, 20, 0, all, varnholt::Method::series, 0, 1);
  std::printf("| N5 = 12, N4 = 28, order 6, 20 steps all kept | %.3g s | %.3g s |\n", one20,
              many20);
  std::printf("peak resident memory after the first call (one thread): %.0f MB\n", peak);
}

void threads() {
  std::printf("\nOne step at N4 = 64: one thread against eight\n");
  std::printf("| N5 | order | 1 thread | 8 threads | speed-up |\n|---|---|---|---|---|\n");
  for (int K = 1; K <= 12; ++K) {
    const std::int64_t N5 = K <= 6 ? 8 : (K <= 9 ? 5 : 4);
    const double one = median_seconds(N5, 64, K, 1, 1, {1}, varnholt::Method::series);
    const double eight = median_seconds(N5, 64, K, 1, 8, {1}, varnholt::Method::series);
    std::printf("| %lld | %d | %.3g ms | %.3g ms | %.2f |\n", static_cast<long long>(N5), K,
                1e3 * one, 1e3 * eight, one / eight);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "all";
  if (what == "one" && argc == 7) {
    const std::int64_t N5 = std::atoll(argv[2]), N4 = std::atoll(argv[3]);
    const int K = std::atoi(argv[4]), threads = std::atoi(argv[6]);
    const std::int64_t steps = std::atoll(argv[5]);
    const double s = median_seconds(N5, N4, K, steps, threads, {steps}, varnholt::Method::series);
    std::printf("%.6g s, %.4g multiply-adds a row and step, %.3g G/s\n", s,
                varnholt::series::series_step_work(N5, K),
                varnholt::series::series_step_work(N5, K) * N4 * steps / s * 1e-9);
    return 0;
  }
  std::printf("series method, %s\n", what.c_str());
  if (what == "all" || what == "targets") targets();
  if (what == "all" || what == "four") order_four();
  if (what == "all" || what == "long") long_calls();
  if (what == "all" || what == "threads") threads();
  return 0;
}

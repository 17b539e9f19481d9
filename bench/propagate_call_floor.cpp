// The same call as a Python benchmark makes, from C++ through varnholt::propagate: the floor of
// the call from any host. Packed random inputs (a contractive map), the median of repeated calls
// after a warm-up, fresh outputs every call (as a host's caller gets them). With AT_ONCE > 1,
// that many threads each make the call at the same time, and the time is that of the slowest:
// the host's own bound for as many callers at once.
//
//   propagate_call_floor N5 N4 STEPS LAYOUT METHOD THREADS [AT_ONCE]
// prints "propagate N5 N4 STEPS LAYOUT METHOD THREADS SECONDS CALLS".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "varnholt/propagate.hpp"

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr, "usage: propagate_call_floor N5 N4 STEPS LAYOUT METHOD THREADS [AT_ONCE]\n");
    return 2;
  }
  const std::int64_t n = std::atoll(argv[1]), N4 = std::atoll(argv[2]), steps = std::atoll(argv[3]);
  const std::string layout = argv[4], method = argv[5];
  varnholt::PropagateOptions o;
  o.layout = layout == "packed" ? varnholt::Layout::packed : varnholt::Layout::full;
  o.method = method == "current"  ? varnholt::Method::current
             : method == "legacy" ? varnholt::Method::legacy
                                  : varnholt::Method::fast;
  o.threads = std::atoi(argv[6]);
  const int at_once = argc == 8 ? std::max(1, std::atoi(argv[7])) : 1;

  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<double> data[8];
  std::int64_t dims[8][2];
  std::vector<varnholt::ArrayView> F, G;
  double scale = 1;
  for (int j = 1; j <= 4; ++j) {
    scale *= static_cast<double>(n);
    const std::int64_t columns = varnholt::sorted_tuple_count(n, j);
    for (int side = 0; side < 2; ++side) {
      const int i = 2 * (j - 1) + side;
      const std::int64_t rows = side == 0 ? N4 : n;
      data[i].resize(static_cast<std::size_t>(rows * columns));
      for (double& x : data[i]) x = side == 0 ? u(rng) : u(rng) / scale;
      dims[i][0] = rows;
      dims[i][1] = columns;
      (side == 0 ? F : G).push_back({data[i].data(), dims[i], 2});
    }
  }
  using Clock = std::chrono::steady_clock;
  const auto calls = [&] {
    if (at_once == 1) {
      varnholt::propagate(F, G, steps, o);
      return;
    }
    std::vector<std::thread> callers;
    for (int i = 0; i < at_once; ++i)
      callers.emplace_back([&] { varnholt::propagate(F, G, steps, o); });
    for (std::thread& c : callers) c.join();
  };
  calls();  // warm-up
  std::vector<double> t;
  double total = 0;
  while (t.size() < 11 || (total < 1.0 && t.size() < 2000)) {
    const auto a = Clock::now();
    calls();
    t.push_back(std::chrono::duration<double>(Clock::now() - a).count());
    total += t.back();
  }
  std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
  std::printf("propagate %lld %lld %lld %s %s %d %.9g %zu\n", static_cast<long long>(n),
              static_cast<long long>(N4), static_cast<long long>(steps), layout.c_str(),
              method.c_str(), o.threads, t[t.size() / 2], t.size());
  return 0;
}

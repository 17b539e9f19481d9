// Run under `taskset -c 0-1` (ctest threads_within_affinity_mask): every function called with its
// default thread count starts no more threads than the processors of the process's affinity mask
// allow, the calling thread among them, where calls this large take more than two on a machine
// with more processors. The threads are counted in /proc/self/task from the interrupt poll,
// which every function calls on the calling thread while its team runs.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "varnholt/answers.hpp"
#include "varnholt/fast_kernel.hpp"
#include "varnholt/interrupt.hpp"
#include "varnholt/moment_kernel.hpp"
#include "varnholt/propagate.hpp"

namespace {

int tasks() {
  DIR* dir = opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  int count = 0;
  while (const dirent* e = readdir(dir))
    if (e->d_name[0] != '.') ++count;
  closedir(dir);
  return count;
}

int g_most = 0;  // the most tasks seen during a call
void count_tasks() {
  g_most = std::max(g_most, tasks());
}

// The most threads running at once during f(), the calling thread included.
template <class F>
int threads_during(F f) {
  const int before = tasks();
  g_most = before;
  {
    varnholt::InterruptPollScope scope(count_tasks);
    f();
  }
  return g_most - before + 1;
}

int mask_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
}

struct Held {
  std::vector<double> data;
  std::vector<std::int64_t> dims;
  varnholt::ArrayView view() const {
    return {data.data(), dims.data(), static_cast<int>(dims.size())};
  }
};

Held held(std::vector<std::int64_t> dims, double scale) {
  std::int64_t count = 1;
  for (std::int64_t d : dims)
    count *= d;
  Held h{std::vector<double>(static_cast<std::size_t>(count)), std::move(dims)};
  for (std::size_t i = 0; i < h.data.size(); ++i)
    h.data[i] = scale * static_cast<double>((i * 2654435761u) % 1000) / 1000;
  return h;
}

// Rows F and map G of the given order in packed layout, [rows, C(n+k-1, k)].
struct Model {
  std::vector<Held> F, G;
};

Model model(std::int64_t rows, std::int64_t n, int order = 4) {
  Model m;
  for (int k = 1; k <= order; ++k) {
    const std::int64_t columns = varnholt::sorted_tuple_count(n, k);
    m.F.push_back(held({rows, k == 1 ? n : columns}, k == 1 ? 1 : 0.01));
    m.G.push_back(held({n, k == 1 ? n : columns}, k == 1 ? 1.0 / static_cast<double>(n) : 0.001));
  }
  return m;
}

std::vector<varnholt::ArrayView> views(const std::vector<Held>& arrays) {
  std::vector<varnholt::ArrayView> v;
  for (const Held& h : arrays)
    v.push_back(h.view());
  return v;
}

TEST(ThreadsWithinMask, DefaultCountsOfEveryFunction) {
  const int allowed = mask_processors();
  ASSERT_GE(allowed, 1);
  ASSERT_GT(tasks(), 0) << "no /proc/self/task";
  // A call this size runs on more than one thread where the mask allows it, so the count is seen.
  const auto within_mask = [&](const char* function, int threads) {
    EXPECT_LE(threads, allowed) << function;
    if (allowed > 1) {
      EXPECT_GT(threads, 1) << function;
    }
  };
  const Model m = model(256, 16);
  varnholt::PropagateOptions fast;
  fast.layout = varnholt::Layout::packed;
  varnholt::PropagateResult r;
  within_mask("varnholt_propagate, fast",
              threads_during([&] { r = varnholt::propagate(views(m.F), views(m.G), 6, fast); }));

  varnholt::PropagateOptions series;
  series.layout = varnholt::Layout::packed;
  series.method = varnholt::Method::series;
  const Model high = model(256, 6, 6);
  within_mask("varnholt_propagate, series", threads_during([&] {
                varnholt::propagate(views(high.F), views(high.G), 4, series);
              }));

  for (varnholt::Method exact : {varnholt::Method::current, varnholt::Method::legacy}) {
    varnholt::PropagateOptions o;
    o.method = exact;
    const Model small = model(8, 4);
    EXPECT_EQ(threads_during([&] { varnholt::propagate(views(small.F), views(small.G), 2, o); }),
              1);
  }

  std::vector<varnholt::ArrayView> D;
  for (int k = 0; k < 4; ++k)
    D.push_back({r.D[k].data(), r.dims[k].data(), static_cast<int>(r.dims[k].size())});
  const Held H = held({16, 4000}, 0.1);
  within_mask("varnholt_taylor", threads_during([&] { varnholt::taylor(D, H.view()); }));

  Held Sigma = held({16, 16}, 0);
  for (int i = 0; i < 16; ++i)
    Sigma.data[static_cast<std::size_t>(i * 17)] = 0.01;
  within_mask("varnholt_moments", threads_during([&] { varnholt::moments(D, Sigma.view()); }));

  // The layout functions run on the calling thread.
  const std::int64_t n = 16, rows = 256, full = n * n * n;
  std::vector<double> A(static_cast<std::size_t>(rows * full)), P(r.D[2].size());
  EXPECT_EQ(
      threads_during([&] { varnholt::unpack_symmetric(r.D[2].data(), rows, n, 3, A.data()); }), 1);
  EXPECT_EQ(threads_during([&] { varnholt::pack_symmetric(A.data(), rows, n, 3, P.data()); }), 1);
  std::vector<double> T(static_cast<std::size_t>(varnholt::sorted_tuple_count(n, 4) * 4));
  EXPECT_EQ(threads_during([&] { varnholt::sorted_tuples(n, 4, T.data()); }), 1);

  // The thirteen-input fast library with no count named (0), its arrays in full layout.
  const std::int64_t N1 = 2, N4 = 512, N5 = 24;
  const Held IN1 = held({N4, N5}, 1), IN2 = held({N4, N5 * N5}, 0.01);
  const Held IN5 = held({N5, N5}, 1.0 / N5), IN6 = held({N5, N5 * N5}, 0.001);
  std::vector<double> OUT1(static_cast<std::size_t>(N4 * N1 * N5)),
      OUT2(static_cast<std::size_t>(N4 * N1 * N5 * N5));
  within_mask("Varnholt_fast_Mex", threads_during([&] {
                varnholt::fast::MOMENTKERNEL(OUT1.data(), OUT2.data(), nullptr, nullptr,
                                             IN1.data.data(), IN2.data.data(), nullptr, nullptr,
                                             IN5.data.data(), IN6.data.data(), nullptr, nullptr, N1,
                                             0, 2, N4, N5, 0);
              }));
  // The exact libraries run on the calling thread.
  for (varnholt::MomentKernelFn* exact :
       {&varnholt::current::MOMENTKERNEL, &varnholt::legacy::MOMENTKERNEL})
    EXPECT_EQ(threads_during([&] {
                exact(OUT1.data(), OUT2.data(), nullptr, nullptr, IN1.data.data(), IN2.data.data(),
                      nullptr, nullptr, IN5.data.data(), IN6.data.data(), nullptr, nullptr, N1, 0,
                      2, N4, N5);
              }),
              1);
  EXPECT_LE(varnholt::fast::default_threads(), allowed);
  EXPECT_LE(varnholt::fast::default_threads(N1, 0, 2, N4, N5), allowed);
}

}  // namespace

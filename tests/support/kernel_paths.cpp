#include "tests/support/kernel_paths.hpp"

#include "kernel_common/simd_path.hpp"
#include "kernel_current/stages.hpp"
#include "kernel_fast/driver.hpp"
#include "kernel_legacy/row_groups.hpp"
#include "varnholt/moment_kernel.hpp"

namespace varnholt::testing {

namespace {

std::vector<SimdPath> simd_paths_here() {
  SimdPath available[2];
  const int n = available_simd_paths(available);
  return std::vector<SimdPath>(available, available + n);
}

const char* isa_name(SimdPath p) { return p == SimdPath::kAvx2 ? "avx2" : "portable"; }

// Runs a kernel with the calling thread's test switches set for the duration of the call.
struct Switches {
  int simd = -1;
  int route = -1;
  bool single_row = false;
};

KernelCall with_switches(MomentKernelFn* kernel, Switches s) {
  return [kernel, s](double* O1, double* O2, double* O3, double* O4, const double* I1,
                     const double* I2, const double* I3, const double* I4, const double* I5,
                     const double* I6, const double* I7, const double* I8, const std::int64_t& N1,
                     const std::int64_t& N2, const std::int64_t& N3, const std::int64_t& N4,
                     const std::int64_t& N5) {
    t_forced_simd_path = s.simd;
    current::t_forced_route_for_tests = s.route;
    legacy::t_force_single_row = s.single_row;
    kernel(O1, O2, O3, O4, I1, I2, I3, I4, I5, I6, I7, I8, N1, N2, N3, N4, N5);
    t_forced_simd_path = -1;
    current::t_forced_route_for_tests = -1;
    legacy::t_force_single_row = false;
  };
}

KernelCall fast_call(int threads, fast::Isa isa) {
  return [threads, isa](double* O1, double* O2, double* O3, double* O4, const double* I1,
                        const double* I2, const double* I3, const double* I4, const double* I5,
                        const double* I6, const double* I7, const double* I8,
                        const std::int64_t& N1, const std::int64_t& N2, const std::int64_t& N3,
                        const std::int64_t& N4, const std::int64_t& N5) {
    fast::run_kernel(O1, O2, O3, O4, I1, I2, I3, I4, I5, I6, I7, I8, N1, N2, N3, N4, N5, threads,
                     isa);
  };
}

}  // namespace

std::vector<KernelPath> current_paths() {
  std::vector<KernelPath> paths;
  for (SimdPath isa : simd_paths_here())
    for (int route : {0, 1})
      paths.push_back({std::string("current, ") + isa_name(isa) +
                           (route == 0 ? ", blocked" : ", plain loops"),
                       with_switches(&current::MOMENTKERNEL, {static_cast<int>(isa), route})});
  return paths;
}

std::vector<KernelPath> legacy_paths() {
  std::vector<KernelPath> paths;
  for (SimdPath isa : simd_paths_here())
    paths.push_back({std::string("legacy, four rows, ") + isa_name(isa),
                     with_switches(&legacy::MOMENTKERNEL, {static_cast<int>(isa), -1, false})});
  paths.push_back({"legacy, one row", with_switches(&legacy::MOMENTKERNEL, {-1, -1, true})});
  return paths;
}

std::vector<KernelPath> fast_paths(std::initializer_list<int> thread_counts) {
  std::vector<KernelPath> paths;
  for (SimdPath isa : simd_paths_here())
    for (int threads : thread_counts)
      paths.push_back({std::string("fast, ") + isa_name(isa) + ", " + std::to_string(threads) +
                           (threads == 1 ? " thread" : " threads"),
                       fast_call(threads, isa == SimdPath::kAvx2 ? fast::Isa::avx2
                                                                 : fast::Isa::portable)});
  return paths;
}

KernelCall fast_kernel(int threads) { return fast_call(threads, fast::best_isa()); }

}  // namespace varnholt::testing

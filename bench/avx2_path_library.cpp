// The entry of a bench-only oct-file that runs an exact kernel on its AVX2 path, so that the call
// in Octave can be timed on both paths of an AVX-512 machine (bench/octave_call_bench.m). Built
// twice by bench/CMakeLists.txt: VARNHOLT_AVX2_KERNEL is current or legacy.
#include "gateway/library.hpp"
#include "kernel_current/driver.hpp"
#include "kernel_legacy/driver.hpp"

namespace varnholt::gateway {
namespace {

void avx2_kernel(double* OUT1, double* OUT2, double* OUT3, double* OUT4, const double* IN1,
                 const double* IN2, const double* IN3, const double* IN4, const double* IN5,
                 const double* IN6, const double* IN7, const double* IN8, const std::int64_t& N1,
                 const std::int64_t& N2, const std::int64_t& N3, const std::int64_t& N4,
                 const std::int64_t& N5) {
  KernelOptions options = default_options();
  options.isa = Isa::avx2;
  VARNHOLT_AVX2_KERNEL::run(varnholt::thirteen_input_problem(
      OUT1, OUT2, OUT3, OUT4, IN1, IN2, IN3, IN4, IN5, IN6, IN7, IN8, N1, N2, N3, N4, N5, options));
}

}  // namespace

const Library kLibrary = library(&avx2_kernel, 0x0002021A);

}  // namespace varnholt::gateway

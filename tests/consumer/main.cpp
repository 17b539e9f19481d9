// Calls both kernels through the installed header and library on one variable and two rows, one
// step (N2 = 0), and checks the chain rule in closed form for orders one and two:
//   OUT1 = IN5 * IN1,   OUT2 = IN5^2 * IN2 + IN6 * IN1.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include <varnholt/moment_kernel.hpp>

namespace {

bool close(double got, double want) { return std::fabs(got - want) <= 4e-16 * std::fabs(want); }

int check(const char* name, varnholt::MomentKernelFn* kernel) {
  const double in1[2] = {0.7, -0.4}, in2[2] = {-1.3, 2.5}, in3[2] = {2.1, 0.6},
               in4[2] = {0.4, -0.9};
  const double g1 = 1.1, g2 = 0.3, g3 = -0.6, g4 = 0.9;
  double out1[2] = {}, out2[2] = {}, out3[2] = {}, out4[2] = {};
  const std::int64_t N1 = 1, N2 = 0, N3 = 2, N4 = 2, N5 = 1;
  kernel(out1, out2, out3, out4, in1, in2, in3, in4, &g1, &g2, &g3, &g4, N1, N2, N3, N4, N5);
  int failures = 0;
  for (int t = 0; t < 2; ++t) {
    const double want1 = g1 * in1[t], want2 = g1 * g1 * in2[t] + g2 * in1[t];
    if (!close(out1[t], want1) || !close(out2[t], want2)) {
      std::printf("%s row %d: OUT1 %.17g (want %.17g), OUT2 %.17g (want %.17g)\n", name, t + 1,
                  out1[t], want1, out2[t], want2);
      ++failures;
    }
  }
  std::printf("%s: %s\n", name, failures == 0 ? "ok" : "FAILED");
  return failures;
}

}  // namespace

int main() {
  const int failures = check("current", &varnholt::current::MOMENTKERNEL) +
                       check("legacy", &varnholt::legacy::MOMENTKERNEL);
  return failures == 0 ? 0 : 1;
}

// Uses the installed headers and library as a C++ caller would, through the package only:
//  - each kernel on one variable and two rows, one step (N2 = 0), against the chain rule in
//    closed form for orders one and two: OUT1 = IN5 * IN1, OUT2 = IN5^2 * IN2 + IN6 * IN1;
//  - a long call of each kernel with a poll routine that throws on its third poll: the
//    exception must come out of the kernel, so the routine set here is the one the library's
//    kernels call;
//  - varnholt::propagate with each method and layout on the same chain rule, and its error for
//    a transposed array;
//  - varnholt::taylor and varnholt::moments on one variable, in closed form.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <varnholt/answers.hpp>
#include <varnholt/fast_kernel.hpp>
#include <varnholt/interrupt.hpp>
#include <varnholt/moment_kernel.hpp>
#include <varnholt/propagate.hpp>

namespace {

void fast_two_threads(double* o1, double* o2, double* o3, double* o4, const double* i1,
                      const double* i2, const double* i3, const double* i4, const double* i5,
                      const double* i6, const double* i7, const double* i8, const std::int64_t& N1,
                      const std::int64_t& N2, const std::int64_t& N3, const std::int64_t& N4,
                      const std::int64_t& N5) {
  varnholt::fast::MOMENTKERNEL(o1, o2, o3, o4, i1, i2, i3, i4, i5, i6, i7, i8, N1, N2, N3, N4, N5,
                               2);
}

struct Kernel {
  const char* name;
  varnholt::MomentKernelFn* call;
};
const Kernel kKernels[] = {{"current", &varnholt::current::MOMENTKERNEL},
                           {"legacy", &varnholt::legacy::MOMENTKERNEL},
                           {"fast", &fast_two_threads}};

bool close(double got, double want) { return std::fabs(got - want) <= 4e-16 * std::fabs(want); }

int check_chain_rule(const Kernel& kernel) {
  const double in1[2] = {0.7, -0.4}, in2[2] = {-1.3, 2.5}, in3[2] = {2.1, 0.6},
               in4[2] = {0.4, -0.9};
  const double g1 = 1.1, g2 = 0.3, g3 = -0.6, g4 = 0.9;
  double out1[2] = {}, out2[2] = {}, out3[2] = {}, out4[2] = {};
  const std::int64_t N1 = 1, N2 = 0, N3 = 2, N4 = 2, N5 = 1;
  kernel.call(out1, out2, out3, out4, in1, in2, in3, in4, &g1, &g2, &g3, &g4, N1, N2, N3, N4, N5);
  int failures = 0;
  for (int t = 0; t < 2; ++t) {
    const double want1 = g1 * in1[t], want2 = g1 * g1 * in2[t] + g2 * in1[t];
    if (!close(out1[t], want1) || !close(out2[t], want2)) {
      std::printf("%s row %d: OUT1 %.17g (want %.17g), OUT2 %.17g (want %.17g)\n", kernel.name,
                  t + 1, out1[t], want1, out2[t], want2);
      ++failures;
    }
  }
  std::printf("%s chain rule: %s\n", kernel.name, failures == 0 ? "ok" : "FAILED");
  return failures;
}

struct Interrupted {};
int g_polls = 0;
void interrupt_on_third_poll() {
  if (++g_polls == 3) throw Interrupted{};
}

// Order four, eight variables, 32 rows, 400 steps: seconds of work for every kernel, cut short
// at the third poll.
int check_interrupt(const Kernel& kernel) {
  const std::int64_t N1 = 400, N2 = 0, N3 = 4, N4 = 32, N5 = 8, slots = N1 + N2;
  std::vector<double> in[8], out[4];
  for (int k = 1; k <= 4; ++k) {
    const std::int64_t cols = static_cast<std::int64_t>(std::pow(N5, k));
    in[k - 1].assign(N4 * cols, 0.5);
    in[k + 3].assign(N5 * cols, 0.1 / N5);
    out[k - 1].assign(N4 * slots * cols, 0.0);
  }
  g_polls = 0;
  bool stopped = false;
  {
    const varnholt::InterruptPollScope interruptible(&interrupt_on_third_poll);
    try {
      kernel.call(out[0].data(), out[1].data(), out[2].data(), out[3].data(), in[0].data(),
                  in[1].data(), in[2].data(), in[3].data(), in[4].data(), in[5].data(),
                  in[6].data(), in[7].data(), N1, N2, N3, N4, N5);
    } catch (const Interrupted&) {
      stopped = true;
    }
  }
  // Outside the scope no routine is installed: a further call runs to its end.
  const int polls = g_polls;
  std::printf("%s interrupt: %s (%d polls)\n", kernel.name, stopped && polls == 3 ? "ok" : "FAILED",
              polls);
  return stopped && polls == 3 ? 0 : 1;
}

int check_propagate() {
  const double f1[2] = {0.7, -0.4}, f2[2] = {-1.3, 2.5}, g1 = 1.1, g2 = 0.3;
  const std::int64_t rows_dims[2] = {2, 1}, map_dims[2] = {1, 1};
  const std::vector<varnholt::ArrayView> F = {{f1, rows_dims, 2}, {f2, rows_dims, 2}};
  const std::vector<varnholt::ArrayView> G = {{&g1, map_dims, 2}, {&g2, map_dims, 2}};
  int failures = 0;
  for (varnholt::Method method :
       {varnholt::Method::fast, varnholt::Method::current, varnholt::Method::legacy})
    for (varnholt::Layout layout : {varnholt::Layout::full, varnholt::Layout::packed}) {
      varnholt::PropagateOptions options;
      options.method = method;
      options.layout = layout;
      options.keep = {0, 1};
      const varnholt::PropagateResult r = varnholt::propagate(F, G, 1, options);
      for (int t = 0; t < 2; ++t) {
        const bool ok = r.D[0][t] == f1[t] && r.D[1][t] == f2[t] &&
                        close(r.D[0][t + 2], g1 * f1[t]) &&
                        close(r.D[1][t + 2], g1 * g1 * f2[t] + g2 * f1[t]);
        if (!ok) ++failures;
      }
    }
  const std::int64_t transposed[2] = {1, 2};
  const std::vector<varnholt::ArrayView> bad = {{f1, transposed, 2}, {f2, rows_dims, 2}};
  try {
    varnholt::propagate(bad, G, 1);
    ++failures;
  } catch (const varnholt::Error& e) {
    if (e.id() != "varnholt:propagate:shape") ++failures;
  }
  // A program written for the error's earlier name still catches it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  try {
    varnholt::propagate(bad, G, 1);
    ++failures;
  } catch (const varnholt::PropagateError&) {
  }
#pragma GCC diagnostic pop
  std::printf("propagate: %s\n", failures == 0 ? "ok" : "FAILED");
  return failures;
}

}  // namespace

// p(h) = a h + b h^2 / 2 at h = 0.5, and for eps ~ N(0, s2): mean b s2 / 2, variance
// a^2 s2 + b^2 s2^2 / 2.
int check_answers() {
  const double a = 0.7, b = -1.3, s2 = 0.25, h = 0.5;
  const std::int64_t dims[3] = {1, 1, 1}, scalar[2] = {1, 1};
  const std::vector<varnholt::ArrayView> D = {{&a, dims, 3}, {&b, dims, 3}};
  const varnholt::AnswerArray Y = varnholt::taylor(D, {&h, scalar, 2});
  varnholt::MomentsOptions o;
  o.output = varnholt::MomentOutput::variance;
  const varnholt::MomentsResult m = varnholt::moments(D, {&s2, scalar, 2}, o);
  const bool ok = close(Y.data[0], a * h + b * h * h / 2) && close(m.mean.data[0], b * s2 / 2) &&
                  close(m.spread.data[0], a * a * s2 + b * b * s2 * s2 / 2);
  if (!ok) std::printf("taylor and moments: FAILED\n");
  return ok ? 0 : 1;
}

int main() {
  int failures = 0;
  for (const Kernel& kernel : kKernels) failures += check_chain_rule(kernel) + check_interrupt(kernel);
  failures += check_propagate();
  failures += check_answers();
  if (varnholt::fast::default_threads() < 1) {
    std::printf("default_threads: FAILED\n");
    ++failures;
  }
  return failures == 0 ? 0 : 1;
}

/*
 * Lists of named kernel calls are built by crossing the instruction sets this processor runs with
 * routes or thread counts. isas_here supplies the instruction sets, and with_problem binds one
 * choice of options to a kernel's run function, so that every path can be called through the same
 * signature. Nothing runs while a list is built; the kernel starts when a test invokes the call.
 */
#include "tests/support/kernel_paths.hpp"

#include "kernel_current/driver.hpp"
#include "kernel_fast/driver.hpp"
#include "kernel_legacy/driver.hpp"

namespace varnholt::testing {

namespace {

// A kernel's run behind the shared signature: the problem of the call built with these options
// and this thread count.
KernelCall with_problem(void (*run)(const PropagationProblem&), KernelOptions options,
                        int threads = 0) {
  // The captures are copies, so the call stays usable after this function returns; the problem
  // itself is built anew from the arguments at each invocation.
  return [run, options, threads](
             double* O1, double* O2, double* O3, double* O4, const double* I1, const double* I2,
             const double* I3, const double* I4, const double* I5, const double* I6,
             const double* I7, const double* I8, const std::int64_t& N1, const std::int64_t& N2,
             const std::int64_t& N3, const std::int64_t& N4, const std::int64_t& N5) {
    run(thirteen_input_problem(O1, O2, O3, O4, I1, I2, I3, I4, I5, I6, I7, I8, N1, N2, N3, N4, N5,
                               options, threads));
  };
}

KernelCall fast_call(int threads, Isa isa) {
  return with_problem(&fast::run, {isa, Route::by_size, 0}, threads);
}

}  // namespace

std::vector<Isa> isas_here(Isa widest) {
  std::vector<Isa> isas;
  bool reached = false;
  for (Isa isa : kWidestFirst) {
    // Once `widest` is met, it and everything after it in the list qualify. Inserting at the front
    // reverses the order: with avx512, avx2, portable in the list and `widest` = avx2, the result
    // is portable, avx2.
    reached = reached || isa == widest;
    if (reached && runs(cpu_features(), isa)) isas.insert(isas.begin(), isa);
  }
  return isas;
}

std::vector<KernelPath> current_paths(std::int64_t scratch_doubles) {
  std::vector<KernelPath> paths;
  const std::pair<Route, const char*> routes[] = {{Route::blocked, ", blocked"},
                                                  {Route::one_row, ", one row"},
                                                  {Route::plain_loops, ", plain loops"}};
  for (Isa isa : isas_here(Isa::avx512))
    for (const auto& [route, name] : routes)
      paths.push_back({std::string("current, ") + isa_name(isa) + name,
                       with_problem(&current::run, {isa, route, scratch_doubles})});
  return paths;
}

std::vector<KernelPath> legacy_paths() {
  std::vector<KernelPath> paths;
  for (Isa isa : isas_here(Isa::avx512))
    paths.push_back(
        {std::string(isa == Isa::avx512 ? "legacy, eight rows, " : "legacy, four rows, ") +
             isa_name(isa),
         with_problem(&legacy::run, {isa, Route::blocked, 0})});
  // Added once, outside the loop, since this path is bound to the portable instruction set
  // whatever the processor offers.
  paths.push_back(
      {"legacy, one row", with_problem(&legacy::run, {Isa::portable, Route::one_row, 0})});
  return paths;
}

std::vector<KernelPath> fast_paths(std::initializer_list<int> thread_counts) {
  std::vector<KernelPath> paths;
  for (Isa isa : isas_here(Isa::avx512))
    for (int threads : thread_counts)
      paths.push_back({std::string("fast, ") + isa_name(isa) + ", " + std::to_string(threads) +
                           (threads == 1 ? " thread" : " threads"),
                       fast_call(threads, isa)});
  return paths;
}

KernelCall fast_kernel(int threads) {
  // The instruction set is chosen here, when the call is made up, and stays fixed for its later
  // invocations.
  return fast_call(threads, best_isa());
}

}  // namespace varnholt::testing

// The fast kernel's entry: a problem through the sorted-state entry (propagate.hpp); in the
// thirteen-input form the initial slot, then every step kept.
#include "kernel_fast/driver.hpp"

#include <stdexcept>
#include <vector>

#include "compute/block_product.hpp"
#include "compute/thread_count.hpp"
#include "kernel_common/call_frame.hpp"
#include "kernel_fast/propagate.hpp"
#include "kernel_fast/thread_choice.hpp"
#include "varnholt/fast_kernel.hpp"

namespace varnholt::fast {

namespace {

// The sorted-state entry's call for the problem, slot m keeping keep[m] steps of `runs`.
SortedStateCall sorted_state_call(const PropagationProblem& p, const std::int64_t* keep,
                                  std::int64_t runs) {
  const CallFrame& f = p.frame;
  SortedStateCall c;
  c.N4 = f.N4;
  c.n = f.N5;
  c.order = f.order;
  for (int k = 1; k <= f.order; ++k) {
    c.F[k] = p.in[k - 1];
    c.F_packed[k] = p.in_packed[k - 1];
    c.G[k] = p.transition[k - 1];
    c.G_packed[k] = p.transition_packed[k - 1];
    c.D[k] = p.out[k - 1];
  }
  c.D_packed = p.out_packed;
  c.runs = runs;
  c.keep = keep;
  c.slots = f.slots;
  c.context = p.context;
  return c;
}

}  // namespace

void run(const PropagationProblem& p) {
  const CallFrame& f = p.frame;
  if (f.order > kThirteenInputMaxOrder)
    throw std::invalid_argument("the fast kernel computes orders one to four");
  if (p.keep != nullptr) {
    run_sorted_state(sorted_state_call(p, p.keep, p.runs));
    return;
  }
  if (!f.computes_a_step()) {
    copy_initial_slot(f, p.in, p.out);
    return;
  }
  // Every slot from the first step on is kept: slot m holds the state after m + 1 - first_step
  // steps (0, the initial slot, is copied below).
  std::vector<std::int64_t> keep(static_cast<std::size_t>(f.slots));
  for (std::int64_t m = 0; m < f.slots; ++m)
    keep[m] = m + 1 - f.first_step;
  run_sorted_state(sorted_state_call(p, keep.data(), f.slots - f.first_step));
  // After the steps, whose team first touches the outputs' fresh pages in parallel: the initial
  // slot lies in every page, and copied first it would fault them all in on this thread alone.
  copy_initial_slot(f, p.in, p.out);
}

void MOMENTKERNEL(double* OUT1, double* OUT2, double* OUT3, double* OUT4, const double* IN1,
                  const double* IN2, const double* IN3, const double* IN4, const double* IN5,
                  const double* IN6, const double* IN7, const double* IN8, const std::int64_t& N1,
                  const std::int64_t& N2, const std::int64_t& N3, const std::int64_t& N4,
                  const std::int64_t& N5, int threads) {
  PropagationProblem p =
      thirteen_input_problem(OUT1, OUT2, OUT3, OUT4, IN1, IN2, IN3, IN4, IN5, IN6, IN7, IN8, N1, N2,
                             N3, N4, N5, default_options());
  p.context.threads =
      threads_for(p.frame, p.frame.slots - p.frame.first_step, p.context, named_threads(threads));
  run(p);
}

int threads_for(const CallFrame& f, std::int64_t runs, const CallContext& context, int named) {
  return compute::call_threads(named, [&](int most) {
    return chosen_threads(f.N4, f.slots, runs, f.N5, f.order, compute::product_path(context), most);
  });
}

int default_threads() {
  return compute::most_threads();
}

int default_threads(std::int64_t N1, std::int64_t N2, std::int64_t N3, std::int64_t N4,
                    std::int64_t N5) {
  const CallFrame f = read_call(N1, N2, N3, N4, N5);
  return threads_for(f, f.slots - f.first_step, call_context(kWidestFirst[0], 1), 0);
}

}  // namespace varnholt::fast

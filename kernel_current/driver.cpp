// Frame of the current kernel: workspace, "tmp.txt", initial slot, the step loop over the order
// stages and the carry of each computed slot into the state.
#include "kernel_current/driver.hpp"

#include <stdexcept>

#include "kernel_common/copy_doubles.hpp"
#include "kernel_current/route.hpp"
#include "system/scratch_file.hpp"
#include "kernel_current/stages.hpp"
#include "varnholt/interrupt.hpp"
#include "varnholt/moment_kernel.hpp"

namespace varnholt::current {

namespace {

// The tiles of the set the call's context resolved.
const TileKernels& tile_kernels(const CallContext& context) {
  static PathTable<TileKernels> paths = VARNHOLT_PATHS(tile_kernels);
  return path_for(paths, context);
}

// Copies OUT (t, v, flat) back into the state (t, flat): with one slot one contiguous run,
// otherwise column by column in plain loops (a library call per column costs more than the copy
// when rows are few).
void copy_from_slot(const Extents& e, const double* out, std::int64_t k, std::int64_t v,
                    double* state) {
  if (e.N4 == 0) return;
  if (e.slots == 1) {
    copy_doubles(state, out, e.N4 * e.pow[k]);
    return;
  }
  for (std::int64_t p = 0; p < e.pow[k]; ++p) {
    const double* src = out + e.out_offset(v, p);
    double* dst = state + p * e.N4;
    for (std::int64_t t = 0; t < e.N4; ++t)
      dst[t] = src[t];
  }
}

}  // namespace

void run(const PropagationProblem& p) {
  if (!p.thirteen_input_form())
    throw std::invalid_argument("the exact kernels run the thirteen-input form only");
  const CallFrame& f = p.frame;
  const KernelOptions& options = p.options;
  const Extents e = make_extents(f);
  const int order = f.order;

  const TileKernels& tiles = tile_kernels(p.context);
  const std::int64_t budget = scratch_budget(options);
  const Route route = choose_route(e, options.route);
  // The first step reads the inputs themselves; a state of its own is kept only when later steps
  // follow, and the last step's result is never copied into it.
  const bool keeps_state = e.slots - f.first_step > 1;
  Workspace w;
  if (f.computes_a_step()) w = allocate_workspace(e, tiles, budget, route, order, keeps_state);
  system::touch_scratch_file();

  double* const* out = p.out;
  const double* const* in = p.in;
  copy_initial_slot(f, in, out);
  if (!f.computes_a_step()) return;

  double* const prev[4] = {w.PREV1.get(), w.PREV2.get(), w.PREV3.get(), w.PREV4.get()};
  const Transition g{p.transition[0], p.transition[1], p.transition[2], p.transition[3]};
  const Stage* const stage = route_stages(route);
  for (std::int64_t v = f.first_step; v < e.slots; ++v) {
    p.context.poll_interrupt();
    const bool first = v == f.first_step;
    const StageContext sc{e,
                          tiles,
                          g,
                          w,
                          budget,
                          first ? in[0] : prev[0],
                          first ? in[1] : prev[1],
                          first ? in[2] : prev[2],
                          first ? in[3] : prev[3]};
    for (int k = 1; k <= order; ++k)
      stage[k - 1](sc, v, out[k - 1]);
    if (v + 1 == e.slots) break;
    for (int k = 1; k <= order; ++k)
      copy_from_slot(e, out[k - 1], k, v, prev[k - 1]);
  }
}

void MOMENTKERNEL(double* OUT1, double* OUT2, double* OUT3, double* OUT4, const double* IN1,
                  const double* IN2, const double* IN3, const double* IN4, const double* IN5,
                  const double* IN6, const double* IN7, const double* IN8, const std::int64_t& N1,
                  const std::int64_t& N2, const std::int64_t& N3, const std::int64_t& N4,
                  const std::int64_t& N5) {
  run(thirteen_input_problem(OUT1, OUT2, OUT3, OUT4, IN1, IN2, IN3, IN4, IN5, IN6, IN7, IN8, N1, N2,
                             N3, N4, N5, default_options()));
}

}  // namespace varnholt::current

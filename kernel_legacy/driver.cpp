// Frame of the legacy kernel: the initial slot, then the rows in groups (eight or four rows per
// group, one per vector lane, or one row per group when four would not fit the workspace bound),
// each group through all its steps on its own. Every row gets exactly the operations, in exactly
// the order, of the plain form of the kernel; only the sharing of partial sums and the lanes
// differ.
#include "kernel_legacy/driver.hpp"

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>

#include "kernel_common/isa.hpp"
#include "kernel_legacy/row_groups.hpp"
#include "varnholt/interrupt.hpp"
#include "varnholt/moment_kernel.hpp"

namespace varnholt::legacy {

namespace {

// Beyond the row state of the plain form (N5 + .. + N5^4 doubles), a call may use this much more.
constexpr std::int64_t kExtraWorkspaceBytes = std::int64_t{64} << 20;

// Places the arrays one after another, each on a 64-byte boundary; only the arrays the order
// needs get room. False when the sizes overflow.
bool make_layout(std::int64_t N, int width, int order, LaneLayout& o) {
  __int128 at = 0;
  auto place = [&](std::int64_t& offset, int power, bool needed) {
    __int128 entries = needed ? 1 : 0;
    for (int i = 0; i < power; ++i)
      entries *= N;
    offset = static_cast<std::int64_t>(at);
    at += (entries * width + 7) / 8 * 8;
    if (at > INT64_MAX / 16) at = INT64_MAX / 16;
  };
  o.width = width;
  place(o.S1, 1, true);
  place(o.S2, 2, order >= 2);
  place(o.S3, 3, order >= 3);
  place(o.S4, 4, order >= 4);
  place(o.I2, 2, order >= 2);
  place(o.Y2, 3, order >= 3);
  place(o.P3, 3, order >= 3);
  place(o.M3, 3, order >= 3);
  place(o.P4, 3, order >= 4);
  place(o.M4, 3, order >= 4);
  place(o.Q3, 3, order >= 4);
  place(o.R3, 3, order >= 4);
  place(o.Z2, 3, order >= 4);
  place(o.WA, 2, order >= 4);
  place(o.WB, 2, order >= 4);
  place(o.TOTAL, 2, order >= 4);
  o.doubles = static_cast<std::int64_t>(at);
  return at < INT64_MAX / 16;
}

// The plain form's row state, N5 + N5^2 + N5^3 + N5^4 doubles.
__int128 plain_state_doubles(std::int64_t N) {
  const __int128 n = N;
  return n + n * n + n * n * n + n * n * n * n;
}

// A way to run the groups: the routine, the layout of its lanes, and the routine of a short last
// group (LanePath).
struct GroupPath {
  void (*run)(const GroupJob&);
  const LaneLayout* layout;
  void (*short_group)(const GroupJob&);
};

// The widest four-lane path from the context's set on. The processor runs every set after it in
// the order of preference (or, built for another family, that set's source is its portable
// fallback), so this picks a route, not an instruction set.
const LanePath& widest_four_lanes(PathTable<LanePath>& paths, const CallContext& context) {
  bool reached = false;
  for (Isa isa : kWidestFirst) {
    reached = reached || isa == context.isa;
    if (reached && paths[static_cast<int>(isa)]->width == 4) return *paths[static_cast<int>(isa)];
  }
  return *paths[static_cast<int>(Isa::portable)];
}

// The widest lanes the options ask for, the processor has and the workspace bound allows: eight
// rows in AVX-512 registers, four in AVX2 registers, four in plain doubles; one row at a time
// when even four-row groups would need more than the bound beyond the plain form's state, or when
// the options ask for one row (or plain loops).
GroupPath group_path(const LaneLayout& eight, bool eight_fit, const LaneLayout& four, bool four_fit,
                     const LaneLayout& one, const PropagationProblem& p) {
  const KernelOptions& options = p.options;
  const bool one_row = options.route == Route::one_row || options.route == Route::plain_loops;
  if (!four_fit || one_row) return {advance_row_group_single, &one, advance_row_group_single};
  static PathTable<LanePath> paths = VARNHOLT_PATHS(lane_path);
  const LanePath* lanes = &path_for(paths, p.context);
  // Eight-row groups beyond the bound: the four-row groups of the widest set that has them.
  if (lanes->width == 8 && !eight_fit) lanes = &widest_four_lanes(paths, p.context);
  return {lanes->run, lanes->width == 8 ? &eight : &four, lanes->short_group};
}

// The path of a group of `rows` rows: a last group of at most four rows on eight lanes takes the
// path's four-lane routine instead.
GroupPath path_for_rows(const GroupPath& path, int rows, const LaneLayout& four) {
  if (path.layout->width == 8 && rows <= 4) return {path.short_group, &four, path.short_group};
  return path;
}

// Extra bytes of a layout beyond the plain form's state, within the bound.
bool fits_bound(const LaneLayout& layout, std::int64_t N5) {
  return __int128{layout.doubles} * 8 - plain_state_doubles(N5) * 8 <= kExtraWorkspaceBytes;
}

}  // namespace

void run(const PropagationProblem& p) {
  if (!p.thirteen_input_form())
    throw std::invalid_argument("the exact kernels run the thirteen-input form only");
  const CallFrame& e = p.frame;
  double* const* out = p.out;
  const double* const* in = p.in;
  copy_initial_slot(e, in, out);
  if (!e.computes_a_step()) return;

  const int order = e.order;
  LaneLayout eight{}, four{}, one{};
  if (!make_layout(e.N5, 1, order, one)) throw std::bad_alloc();
  const bool four_fit = make_layout(e.N5, 4, order, four) && fits_bound(four, e.N5);
  const bool eight_fit = make_layout(e.N5, 8, order, eight) && fits_bound(eight, e.N5);
  const GroupPath path = group_path(eight, eight_fit, four, four_fit, one, p);
  const LaneLayout& layout = *path.layout;

  // One buffer for the whole call, aligned for the lane loads.
  std::unique_ptr<double[]> buffer(new double[layout.doubles + 8]);
  const auto address = reinterpret_cast<std::uintptr_t>(buffer.get());
  double* const work = buffer.get() + ((64 - address % 64) % 64) / sizeof(double);

  GroupJob job{};
  job.N4 = e.N4;
  job.N5 = e.N5;
  job.slots = e.slots;
  job.v0 = e.first_step;
  job.order = order;
  for (int k = 0; k < kThirteenInputMaxOrder; ++k) {
    job.IN[k] = in[k];
    job.IN[kThirteenInputMaxOrder + k] = p.transition[k];
    job.OUT[k] = out[k];
  }
  job.work = work;
  job.poll = poll_interrupt;
  for (std::int64_t t0 = 0; t0 < e.N4; t0 += layout.width) {
    job.t0 = t0;
    job.rows = static_cast<int>(e.N4 - t0 < layout.width ? e.N4 - t0 : layout.width);
    const GroupPath group = path_for_rows(path, job.rows, four);
    job.layout = *group.layout;
    group.run(job);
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

}  // namespace varnholt::legacy

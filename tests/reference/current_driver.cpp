// Frame of the plain current kernel: workspace, "tmp.txt", initial slot, state load, the step loop
// over the order stages and the carry of each computed slot into the state.
#include <algorithm>
#include <cstring>

#include "system/scratch_file.hpp"
#include "tests/reference/reference_kernel.hpp"
#include "tests/reference/current_stages.hpp"
#include "varnholt/interrupt.hpp"

namespace varnholt::reference::current {

namespace {

int highest_order(std::int64_t N3) {
  return N3 <= 1 ? 1 : (N3 >= 4 ? 4 : static_cast<int>(N3));
}

// Copies IN (t, flat) into OUT (t, v, flat) for every flat index of an order-k array.
void copy_into_slot(const Extents& e, const double* in, std::int64_t k, std::int64_t v,
                    double* out) {
  if (e.N4 == 0) return;
  for (std::int64_t p = 0; p < e.pow[k]; ++p)
    std::memcpy(out + e.out_offset(v, p), in + p * e.N4, sizeof(double) * e.N4);
}

// Copies OUT (t, v, flat) back into the state (t, flat).
void copy_from_slot(const Extents& e, const double* out, std::int64_t k, std::int64_t v,
                    double* state) {
  if (e.N4 == 0) return;
  for (std::int64_t p = 0; p < e.pow[k]; ++p)
    std::memcpy(state + p * e.N4, out + e.out_offset(v, p), sizeof(double) * e.N4);
}

}  // namespace

void MOMENTKERNEL(double* OUT1, double* OUT2, double* OUT3, double* OUT4, const double* IN1,
                  const double* IN2, const double* IN3, const double* IN4, const double* IN5,
                  const double* IN6, const double* IN7, const double* IN8, const std::int64_t& N1,
                  const std::int64_t& N2, const std::int64_t& N3, const std::int64_t& N4,
                  const std::int64_t& N5) {
  const Extents e = make_extents(read_call(N1, N2, N3, N4, N5));
  const std::int64_t v0 = (N2 == 1) ? 1 : 0;  // zero-based first computed slot
  const int order = highest_order(N3);
  // With no row or no variable every slot is empty: nothing to compute, however many steps.
  const bool computes_a_step = v0 < e.slots && e.N4 > 0 && e.N5 > 0;

  Workspace w;
  if (computes_a_step) w = allocate_workspace(e, order);
  varnholt::system::touch_scratch_file();

  double* const out[4] = {OUT1, OUT2, OUT3, OUT4};
  const double* const in[4] = {IN1, IN2, IN3, IN4};
  if (N2 == 1 && e.slots >= 1)
    for (int k = 1; k <= 4; ++k)
      copy_into_slot(e, in[k - 1], k, 0, out[k - 1]);
  if (!computes_a_step) return;

  double* const prev[4] = {w.PREV1.get(), w.PREV2.get(), w.PREV3.get(), w.PREV4.get()};
  for (int k = 1; k <= order; ++k)
    if (e.N4 > 0) std::memcpy(prev[k - 1], in[k - 1], sizeof(double) * e.N4 * e.pow[k]);

  const Transition g{IN5, IN6, IN7, IN8};
  for (std::int64_t v = v0; v < e.slots; ++v) {
    poll_interrupt();
    order_one_stage(e, v, w, g, OUT1);
    if (order >= 2) order_two_stage(e, v, w, g, OUT2);
    if (order >= 3) order_three_stage(e, v, w, g, OUT3);
    if (order >= 4) order_four_stage(e, v, w, g, OUT4);
    for (int k = 1; k <= order; ++k)
      copy_from_slot(e, out[k - 1], k, v, prev[k - 1]);
  }
}

}  // namespace varnholt::reference::current

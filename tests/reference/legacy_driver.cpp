// Frame of the legacy kernel: per-row state, initial slot, then for every row its own run of steps
// over the order stages, each computed slot carried back into the row's state.
#include "tests/reference/legacy_row_state.hpp"
#include "varnholt/interrupt.hpp"
#include "varnholt/moment_kernel.hpp"

namespace varnholt::reference::legacy {

namespace {

// N3 <= 1 computes order one only; 4 and above compute all four orders.
int highest_order(std::int64_t N3) {
  return N3 <= 1 ? 1 : (N3 >= 4 ? 4 : static_cast<int>(N3));
}

// OUTk(t, 0, p) = INk(t, p) for every row and flattened index of order k.
void copy_initial_slot(const Extents& e, const double* in, int k, double* out) {
  for (std::int64_t p = 0; p < e.pow[k]; ++p)
    for (std::int64_t t = 0; t < e.N4; ++t)
      out[e.out_offset(t, 0, p)] = in[t + p * e.N4];
}

void load_row(const Extents& e, std::int64_t t, const double* in, int k, double* state) {
  for (std::int64_t p = 0; p < e.pow[k]; ++p)
    state[p] = in[t + p * e.N4];
}

void carry_row(const Extents& e, std::int64_t t, std::int64_t v, const double* out, int k,
               double* state) {
  for (std::int64_t p = 0; p < e.pow[k]; ++p)
    state[p] = out[e.out_offset(t, v, p)];
}

}  // namespace

void MOMENTKERNEL(double* OUT1, double* OUT2, double* OUT3, double* OUT4, const double* IN1,
                  const double* IN2, const double* IN3, const double* IN4, const double* IN5,
                  const double* IN6, const double* IN7, const double* IN8, const std::int64_t& N1,
                  const std::int64_t& N2, const std::int64_t& N3, const std::int64_t& N4,
                  const std::int64_t& N5) {
  const Extents e = make_extents(N1, N2, N4, N5);
  double* const out[4] = {OUT1, OUT2, OUT3, OUT4};
  const double* const in[4] = {IN1, IN2, IN3, IN4};

  std::int64_t v0 = 0;  // zero-based first computed slot
  if (N2 == 1) {
    if (e.slots >= 1)
      for (int k = 1; k <= 4; ++k)
        copy_initial_slot(e, in[k - 1], k, out[k - 1]);
    v0 = 1;
  }
  // With no row, no variable or no step to take there is nothing left to write.
  if (e.N4 < 1 || e.N5 < 1 || v0 >= e.slots) return;

  const int order = highest_order(N3);
  // The state is allocated only once a row exists to use it; it is the whole workspace.
  RowState s = allocate_row_state(e);
  double* const state[4] = {s.ROWSTATE1.get(), s.ROWSTATE2.get(), s.ROWSTATE3.get(),
                            s.ROWSTATE4.get()};
  const Transition g{IN5, IN6, IN7, IN8, e.N5};

  for (std::int64_t t = 0; t < e.N4; ++t) {
    for (int k = 1; k <= 4; ++k)
      load_row(e, t, in[k - 1], k, state[k - 1]);
    for (std::int64_t v = v0; v < e.slots; ++v) {
      poll_interrupt();
      order_one_stage(e, t, v, s, g, OUT1);
      if (order >= 2) order_two_stage(e, t, v, s, g, OUT2);
      if (order >= 3) order_three_stage(e, t, v, s, g, OUT3);
      if (order >= 4) order_four_stage(e, t, v, s, g, OUT4);
      // Orders above the highest computed one are never read, so they need no carry.
      for (int k = 1; k <= order; ++k)
        carry_row(e, t, v, out[k - 1], k, state[k - 1]);
    }
  }
}

}  // namespace varnholt::reference::legacy

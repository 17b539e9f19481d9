// Orders one and two of a step.
//
// Order one: OUT1(t, v, j) = contract(PREV1, x[j]), the matrix product PREV1 * IN5 with the
// summation index ascending: one blocked product whose weight columns are the columns of IN5.
// Order two, for a <= c: OUT2(t, v, a, c) = contract(PREV2, kron(x[a], x[c])) +
// contract(PREV1, S[a,c]). The fast trailing index of PREV2 meets x[c], the slow one x[a]; the
// pair (c, a) is a copy of (a, c).
#include <algorithm>
#include <vector>

#include "kernel_current/stage_layouts.hpp"
#include "kernel_current/stages.hpp"

namespace varnholt::current {

void order_one_stage(const StageContext& sc, std::int64_t v, double* OUT1) {
  const Extents& e = sc.e;
  const ProductPlan plan = stage_plan(e, sc.tiles, 1);
  const std::int64_t N4 = e.N4, N5 = e.N5, ldc = plan.ldc;
  const int NR = plan.shape.NR;
  const std::int64_t TB = block_columns(plan, stage_need(e, plan, 1), sc.scratch_budget);
  const ProductScratch ps = carve_product_scratch(plan, sc.w.arena.get());
  Carver carver(sc.w.arena.get() + product_scratch_size(plan), TB);
  const OrderOneArrays s(carver, e, ldc);
  double* const WX = s.WX;
  double* const C = s.C;

  for (std::int64_t j0 = 0; j0 < N5; j0 += TB) {
    const std::int64_t nj = std::min(TB, N5 - j0);
    const std::int64_t micro = (nj + NR - 1) / NR;
    for (std::int64_t col = 0; col < micro * NR; ++col) {
      const std::int64_t j = j0 + (col < nj ? col : 0);
      pack_column(sc.g.IN5 + j * N5, N5, NR, WX + (col / NR) * N5 * NR + col % NR);
    }
    const PackedWeights wx{WX, N5, NR};
    for (std::int64_t row0 = 0; row0 < N4; row0 += plan.row_block) {
      const std::int64_t rows = std::min(plan.row_block, N4 - row0);
      blocked_product(plan, sc.PREV1, N4, row0, rows, N5, micro, packed_source(wx), C, ps);
      for (std::int64_t col = 0; col < nj; ++col)
        std::copy(C + col * ldc, C + col * ldc + rows, OUT1 + e.out_offset(v, j0 + col) + row0);
    }
  }
}

void order_two_stage(const StageContext& sc, std::int64_t v, double* OUT2) {
  const Extents& e = sc.e;
  const ProductPlan plan = stage_plan(e, sc.tiles, 2);
  const std::int64_t N4 = e.N4, N5 = e.N5, P2 = e.pow[2], ldc = plan.ldc;
  const int NR = plan.shape.NR;
  const StageNeed need = stage_need(e, plan, 2);
  const std::int64_t TB = block_columns(plan, need, sc.scratch_budget);
  const ProductScratch ps = carve_product_scratch(plan, sc.w.arena.get());
  Carver carver(sc.w.arena.get() + product_scratch_size(plan), TB);
  const OrderTwoArrays s(carver, e, ldc);
  double *const WQ = s.WQ, *const WL = s.WL, *const CQ = s.CQ, *const CL = s.CL;

  std::vector<std::int64_t> pairs;  // (a, c), a <= c, as a + c*N5
  for (std::int64_t a = 0; a < N5; ++a)
    for (std::int64_t c = a; c < N5; ++c)
      pairs.push_back(a + c * N5);
  const std::int64_t T = static_cast<std::int64_t>(pairs.size());

  for (std::int64_t t0 = 0; t0 < T; t0 += TB) {
    const std::int64_t nt = std::min(TB, T - t0);
    const std::int64_t micro = (nt + NR - 1) / NR;
    for (std::int64_t col = 0; col < micro * NR; ++col) {
      const std::int64_t pair = pairs[t0 + (col < nt ? col : 0)];
      const std::int64_t a = pair % N5, c = pair / N5;
      const std::int64_t jr = col / NR, n = col % NR;
      pack_kron(sc.g.IN5 + a * N5, sc.g.IN5 + c * N5, N5, NR, WQ + jr * P2 * NR + n);
      pack_column(sc.g.IN6 + a * N5 + c * P2, N5, NR, WL + jr * N5 * NR + n);
    }
    const PackedWeights wq{WQ, P2, NR}, wl{WL, N5, NR};
    for (std::int64_t row0 = 0; row0 < N4; row0 += plan.row_block) {
      const std::int64_t rows = std::min(plan.row_block, N4 - row0);
      blocked_product(plan, sc.PREV2, N4, row0, rows, P2, micro, packed_source(wq), CQ, ps);
      blocked_product(plan, sc.PREV1, N4, row0, rows, N5, micro, packed_source(wl), CL, ps);
      for (std::int64_t col = 0; col < nt; ++col) {
        double* const out = OUT2 + e.out_offset(v, pairs[t0 + col]) + row0;
        const double* quad = CQ + col * ldc;
        const double* lin = CL + col * ldc;
        for (std::int64_t r = 0; r < rows; ++r)
          out[r] = quad[r] + lin[r];
      }
    }
  }
  fill_arrangements(e, v, 2, OUT2);
}

}  // namespace varnholt::current

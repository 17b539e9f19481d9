// Order three of a step: for every sorted triple i <= j <= k,
//   OUT3(t, v, i, j, k) = (ACC3(t) + QUADTERM3(t)) + LINTERM3(t) with
//   ACC3      = contract(PREV3, kron(x[i], kron(x[j], x[k])))
//   QUADTERM3 = contract(PREV2, kron(S[i,j], x[k]) + (kron(x[i], S[j,k]) + kron(S[i,k], x[j])))
//   LINTERM3  = contract(PREV1, T[i,j,k]),
// then every other arrangement of (i, j, k) receives a copy. In every product the groups stand in
// the order of their first index, so the fastest trailing index of the contracted array meets the
// last factor. The ACC3 weight at q = a + b*N5 + c*N5^2 is x[i](c) * (x[j](b)*x[k](a)): one
// product of a table over c and a pair table over (a, b), formed panel by panel; the PREV2 and
// PREV1 weights are short and packed whole for the block.
#include <algorithm>
#include <vector>

#include "kernel_current/stage_layouts.hpp"
#include "kernel_current/stages.hpp"

namespace varnholt::current {

void order_three_stage(const StageContext& sc, std::int64_t v, double* OUT3) {
  const Extents& e = sc.e;
  const ProductPlan plan = stage_plan(e, sc.tiles, 3);
  const std::int64_t N4 = e.N4, N5 = e.N5, P2 = e.pow[2], P3 = e.pow[3], ldc = plan.ldc;
  const int NR = plan.shape.NR;
  const std::int64_t TB = block_columns(plan, stage_need(e, plan, 3), sc.scratch_budget);
  const ProductScratch ps = carve_product_scratch(plan, sc.w.arena.get());
  Carver carver(sc.w.arena.get() + product_scratch_size(plan), TB);
  const OrderThreeArrays s(carver, e, ldc);
  double *const RP = s.RP, *const XI = s.XI, *const WQ = s.WQ, *const WL = s.WL;
  double *const C3 = s.C3, *const CQ = s.CQ, *const CL = s.CL;
  const TransitionColumns tc{sc.g, e};

  std::vector<std::int64_t> triples;  // i + j*N5 + k*N5^2, i <= j <= k
  for (std::int64_t i = 0; i < N5; ++i)
    for (std::int64_t j = i; j < N5; ++j)
      for (std::int64_t k = j; k < N5; ++k)
        triples.push_back(i + j * N5 + k * P2);
  const std::int64_t T = static_cast<std::int64_t>(triples.size());

  for (std::int64_t t0 = 0; t0 < T; t0 += TB) {
    const std::int64_t nt = std::min(TB, T - t0);
    const std::int64_t micro = (nt + NR - 1) / NR;
    for (std::int64_t col = 0; col < micro * NR; ++col) {
      const std::int64_t f = triples[t0 + (col < nt ? col : 0)];
      const std::int64_t i = f % N5, j = f / N5 % N5, k = f / P2;
      const std::int64_t o2 = (col / NR) * P2 * NR + col % NR;
      const std::int64_t o1 = (col / NR) * N5 * NR + col % NR;
      pack_kron(tc.x(j), tc.x(k), N5, NR, RP + o2);
      pack_column(tc.x(i), N5, NR, XI + o1);
      const double *sij = tc.S(i, j), *sjk = tc.S(j, k), *sik = tc.S(i, k);
      const double *xi = tc.x(i), *xj = tc.x(j), *xk = tc.x(k);
      for (std::int64_t b = 0; b < N5; ++b)
        for (std::int64_t a = 0; a < N5; ++a)
          WQ[o2 + (b * N5 + a) * NR] = sij[b] * xk[a] + (xi[b] * sjk[a] + sik[b] * xj[a]);
      pack_column(sc.g.IN7 + f * N5, N5, NR, WL + o1);
    }
    const ScaledWeights w3{plan.kernels, XI, RP, N5, P2, NR};
    const PackedWeights wq{WQ, P2, NR}, wl{WL, N5, NR};
    for (std::int64_t row0 = 0; row0 < N4; row0 += plan.row_block) {
      const std::int64_t rows = std::min(plan.row_block, N4 - row0);
      blocked_product(plan, sc.PREV3, N4, row0, rows, P3, micro, scaled_source(w3), C3, ps);
      blocked_product(plan, sc.PREV2, N4, row0, rows, P2, micro, packed_source(wq), CQ, ps);
      blocked_product(plan, sc.PREV1, N4, row0, rows, N5, micro, packed_source(wl), CL, ps);
      for (std::int64_t col = 0; col < nt; ++col) {
        double* const out = OUT3 + e.out_offset(v, triples[t0 + col]) + row0;
        const double* acc = C3 + col * ldc;
        const double* quad = CQ + col * ldc;
        const double* lin = CL + col * ldc;
        for (std::int64_t r = 0; r < rows; ++r)
          out[r] = (acc[r] + quad[r]) + lin[r];
      }
    }
  }
  fill_arrangements(e, v, 3, OUT3);
}

}  // namespace varnholt::current

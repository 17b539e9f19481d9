// Order four of a step: for every sorted tuple l <= i <= j <= k, one product per split of the
// four indices into groups, contracted with the previous array of the split's group count and
// summed as
//   OUT4(t, v, l, i, j, k) =
//       ((((((ACC4A(t) + ACC4B(t)) + ACC4C(t)) + ACC4D(t)) + ACC4E(t)) + ACC4F(t)) + ACC4G(t))
//       + LINTERM4(t),
// then every other arrangement of (l, i, j, k) receives a copy. In every product the groups stand
// in the order of their first index, so the fastest trailing index of the contracted array meets
// the last factor; three factors round as f(c)*(g(b)*h(a)), four as
// (x_l(d)*x_i(c))*(x_j(b)*x_k(a)).
//
// Weights, with pair tables over (a, b) (index a + b*N5) and column tables over c or (c, d):
//   ACC4A  PREV4  LP(c, d) * RP(a, b)        LP = kron(x[l], x[i]), RP = kron(x[j], x[k])
//   ACC4B  PREV3  x_l(c)*PD + (S_lk(c)*PC + (x_l(c)*PA + x_l(c)*PB))
//                 PA = kron(x[i], S[j,k]), PB = kron(S[i,k], x[j]), PC = kron(x[i], x[j]),
//                 PD = kron(S[i,j], x[k])
//   ACC4C  PREV2  kron(S[l,k], S[i,j]) + kron(x[l], T[i,j,k])
//   ACC4D  PREV3  S_lj(c) * PIK              PIK = kron(x[i], x[k])
//   ACC4E  PREV2  kron(S[l,j], S[i,k]) + kron(T[l,j,k], x[i])
//   ACC4F  PREV3  S_li(c) * RP
//   ACC4G  PREV2  kron(T[l,i,j], x[k]) + (kron(S[l,i], S[j,k]) + kron(T[l,i,k], x[j]))
//   LINTERM4 PREV1  U[l,i,j,k]
// The PREV4 and PREV3 weights are formed panel by panel from the tables; the PREV2 and PREV1
// weights are short and packed whole for the block.
#include <algorithm>
#include <array>
#include <vector>

#include "kernel_common/sorted_tuples.hpp"
#include "kernel_current/stage_layouts.hpp"
#include "kernel_current/stages.hpp"

namespace varnholt::current {

namespace {

// The ACC4B weight: four three-factor products summed at each q = a + b*N5 + c*N5^2.
struct SumOfFourWeights {
  const TileKernels* kernels;
  const double *XL, *SLK;           // [jr][c][NR]
  const double *PA, *PB, *PC, *PD;  // [jr][(a, b)][NR]
  std::int64_t N5, P2;
  int NR;
};

const double* sum_of_four_panel(const void* ctx, std::int64_t jr, std::int64_t q0, std::int64_t q1,
                                double* scratch) {
  const auto& w = *static_cast<const SumOfFourWeights*>(ctx);
  const std::int64_t o1 = jr * w.N5 * w.NR, o2 = jr * w.P2 * w.NR;
  double* out = scratch;
  for (std::int64_t q = q0; q < q1;) {
    const std::int64_t c = q / w.P2, f0 = q % w.P2;
    const std::int64_t f1 = std::min(w.P2, f0 + (q1 - q));
    const std::int64_t hi = o1 + c * w.NR, lo = o2 + f0 * w.NR;
    w.kernels->sum_of_four(f1 - f0, w.NR, w.XL + hi, w.SLK + hi, w.PA + lo, w.PB + lo, w.PC + lo,
                           w.PD + lo, out);
    out += (f1 - f0) * w.NR;
    q += f1 - f0;
  }
  return scratch;
}

// The transition columns one tuple (l, i, j, k) reads.
struct Columns {
  const double *xl, *xi, *xj, *xk;
  const double *slk, *sij, *slj, *sik, *sli, *sjk;
  const double *tijk, *tljk, *tlij, *tlik;
  const double* u;
};

}  // namespace

void order_four_stage(const StageContext& sc, std::int64_t v, double* OUT4) {
  const Extents& e = sc.e;
  const ProductPlan plan = stage_plan(e, sc.tiles, 4);
  const std::int64_t N4 = e.N4, N5 = e.N5, ldc = plan.ldc;
  const std::int64_t P2 = e.pow[2], P3 = e.pow[3], P4 = e.pow[4];
  const int NR = plan.shape.NR;
  const std::int64_t TB = block_columns(plan, stage_need(e, plan, 4), sc.scratch_budget);
  const ProductScratch ps = carve_product_scratch(plan, sc.w.arena.get());
  Carver carver(sc.w.arena.get() + product_scratch_size(plan), TB);
  const OrderFourArrays s(carver, e, ldc);
  double *LP = s.LP, *RP = s.RP, *PIK = s.PIK, *PA = s.PA, *PB = s.PB, *PC = s.PC, *PD = s.PD;
  double *XL = s.XL, *SLK = s.SLK, *SLJ = s.SLJ, *SLI = s.SLI;
  double *WC = s.WC, *WE = s.WE, *WG = s.WG, *WU = s.WU;
  double *CA = s.CA, *CB = s.CB, *CC = s.CC, *CD = s.CD, *CE = s.CE, *CF = s.CF, *CG = s.CG,
         *CL = s.CL;

  const TransitionColumns tc{sc.g, e};

  // (l, i, j, k), l <= i <= j <= k, in rank order.
  const std::vector<std::array<std::int64_t, 4>> tuples = common::sorted_tuple_list<4>(N5);
  const std::int64_t T = static_cast<std::int64_t>(tuples.size());

  for (std::int64_t t0 = 0; t0 < T; t0 += TB) {
    const std::int64_t nt = std::min(TB, T - t0);
    const std::int64_t micro = (nt + NR - 1) / NR;
    for (std::int64_t jr = 0; jr < micro; ++jr) {
      // The transition columns of the micro-column's tuples (padding repeats the block's first).
      Columns c[kMaxPanelColumns];
      for (int n = 0; n < NR; ++n) {
        const std::int64_t col = jr * NR + n;
        const auto [l, i, j, k] = tuples[t0 + (col < nt ? col : 0)];
        c[n] = {tc.x(l),       tc.x(i),       tc.x(j),       tc.x(k),       tc.S(l, k),
                tc.S(i, j),    tc.S(l, j),    tc.S(i, k),    tc.S(l, i),    tc.S(j, k),
                tc.T(i, j, k), tc.T(l, j, k), tc.T(l, i, j), tc.T(l, i, k), tc.U(l, i, j, k)};
      }
      const std::int64_t o2 = jr * P2 * NR, o1 = jr * N5 * NR;
      pack_pairs(N5, NR, LP + o2,
                 [&](int n, std::int64_t b, std::int64_t a) { return c[n].xl[b] * c[n].xi[a]; });
      pack_pairs(N5, NR, RP + o2,
                 [&](int n, std::int64_t b, std::int64_t a) { return c[n].xj[b] * c[n].xk[a]; });
      pack_pairs(N5, NR, PIK + o2,
                 [&](int n, std::int64_t b, std::int64_t a) { return c[n].xi[b] * c[n].xk[a]; });
      pack_pairs(N5, NR, PA + o2,
                 [&](int n, std::int64_t b, std::int64_t a) { return c[n].xi[b] * c[n].sjk[a]; });
      pack_pairs(N5, NR, PB + o2,
                 [&](int n, std::int64_t b, std::int64_t a) { return c[n].sik[b] * c[n].xj[a]; });
      pack_pairs(N5, NR, PC + o2,
                 [&](int n, std::int64_t b, std::int64_t a) { return c[n].xi[b] * c[n].xj[a]; });
      pack_pairs(N5, NR, PD + o2,
                 [&](int n, std::int64_t b, std::int64_t a) { return c[n].sij[b] * c[n].xk[a]; });
      pack_pairs(N5, NR, WC + o2, [&](int n, std::int64_t b, std::int64_t a) {
        return c[n].slk[b] * c[n].sij[a] + c[n].xl[b] * c[n].tijk[a];
      });
      pack_pairs(N5, NR, WE + o2, [&](int n, std::int64_t b, std::int64_t a) {
        return c[n].slj[b] * c[n].sik[a] + c[n].tljk[b] * c[n].xi[a];
      });
      pack_pairs(N5, NR, WG + o2, [&](int n, std::int64_t b, std::int64_t a) {
        return c[n].tlij[b] * c[n].xk[a] + (c[n].sli[b] * c[n].sjk[a] + c[n].tlik[b] * c[n].xj[a]);
      });
      pack_columns(N5, NR, XL + o1, [&](int n, std::int64_t m) { return c[n].xl[m]; });
      pack_columns(N5, NR, SLK + o1, [&](int n, std::int64_t m) { return c[n].slk[m]; });
      pack_columns(N5, NR, SLJ + o1, [&](int n, std::int64_t m) { return c[n].slj[m]; });
      pack_columns(N5, NR, SLI + o1, [&](int n, std::int64_t m) { return c[n].sli[m]; });
      pack_columns(N5, NR, WU + o1, [&](int n, std::int64_t m) { return c[n].u[m]; });
    }
    const TileKernels* kern = plan.kernels;
    const ScaledWeights wa{kern, LP, RP, P2, P2, NR};
    const SumOfFourWeights wb{kern, XL, SLK, PA, PB, PC, PD, N5, P2, NR};
    const ScaledWeights wd{kern, SLJ, PIK, N5, P2, NR};
    const ScaledWeights wf{kern, SLI, RP, N5, P2, NR};
    const PackedWeights wc{WC, P2, NR}, we{WE, P2, NR}, wg{WG, P2, NR}, wu{WU, N5, NR};
    const double *PREV1 = sc.PREV1, *PREV2 = sc.PREV2;
    const double *PREV3 = sc.PREV3, *PREV4 = sc.PREV4;
    for (std::int64_t row0 = 0; row0 < N4; row0 += plan.row_block) {
      const std::int64_t rows = std::min(plan.row_block, N4 - row0);
      auto product = [&](const double* prev, std::int64_t K, const PanelSource& src, double* C) {
        blocked_product(plan, prev, N4, row0, rows, K, micro, src, C, ps);
      };
      product(PREV4, P4, scaled_source(wa), CA);
      product(PREV3, P3, {sum_of_four_panel, &wb}, CB);
      product(PREV2, P2, packed_source(wc), CC);
      product(PREV3, P3, scaled_source(wd), CD);
      product(PREV2, P2, packed_source(we), CE);
      product(PREV3, P3, scaled_source(wf), CF);
      product(PREV2, P2, packed_source(wg), CG);
      product(PREV1, N5, packed_source(wu), CL);
      for (std::int64_t col = 0; col < nt; ++col) {
        const auto [l, i, j, k] = tuples[t0 + col];
        double* const out = OUT4 + e.out_offset(v, l + i * N5 + j * P2 + k * P3) + row0;
        const std::int64_t c0 = col * ldc;
        for (std::int64_t r = 0; r < rows; ++r)
          out[r] = ((((((CA[c0 + r] + CB[c0 + r]) + CC[c0 + r]) + CD[c0 + r]) + CE[c0 + r]) +
                     CF[c0 + r]) +
                    CG[c0 + r]) +
                   CL[c0 + r];
      }
    }
  }
  fill_arrangements(e, v, 4, OUT4);
}

}  // namespace varnholt::current

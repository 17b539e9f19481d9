// The scratch arena of each stage, described once. A layout names the arrays a stage keeps for
// one block of tuple columns, in the order they lie in the arena; the same description counts
// the doubles (stage_need, one_row_scratch) and carves the arena (in the stage), so the two never
// disagree. The blocked stages' arrays follow the blocked product's own scratch
// (carve_product_scratch); the one-row stages use the arena from its start.
#pragma once

#include <cstdint>

#include "kernel_current/extents.hpp"
#include "kernel_current/microkernel.hpp"

namespace varnholt::current {

// Hands out consecutive runs of the arena: take(n) gives n doubles for each of `columns`
// columns, take_whole(n) n doubles in all. With a null base it only counts.
class Carver {
 public:
  Carver(double* base, std::int64_t columns) : base_(base), columns_(columns) {}
  double* take(std::int64_t per_column) { return take_whole(per_column * columns_); }
  double* take_whole(std::int64_t n) {
    double* p = base_ == nullptr ? nullptr : base_ + used_;
    used_ += n;
    return p;
  }
  std::int64_t used() const { return used_; }

 private:
  double* base_;
  std::int64_t columns_;
  std::int64_t used_ = 0;
};

// Blocked stages, per tuple column: packed weights first ([jr][index][NR]), then one partial
// result per term (ldc doubles, a column of C).
struct OrderOneArrays {
  double* WX;  // x[j]
  double* C;
  OrderOneArrays(Carver& c, const Extents& e, std::int64_t ldc)
      : WX(c.take(e.N5)), C(c.take(ldc)) {}
};

struct OrderTwoArrays {
  double* WQ;  // kron(x[a], x[c])
  double* WL;  // S[a,c]
  double *CQ, *CL;
  OrderTwoArrays(Carver& c, const Extents& e, std::int64_t ldc)
      : WQ(c.take(e.pow[2])), WL(c.take(e.N5)), CQ(c.take(ldc)), CL(c.take(ldc)) {}
};

struct OrderThreeArrays {
  double* RP;  // kron(x[j], x[k])
  double* XI;  // x[i]
  double* WQ;  // QUADTERM3 weight
  double* WL;  // T[i,j,k]
  double *C3, *CQ, *CL;
  OrderThreeArrays(Carver& c, const Extents& e, std::int64_t ldc)
      : RP(c.take(e.pow[2])),
        XI(c.take(e.N5)),
        WQ(c.take(e.pow[2])),
        WL(c.take(e.N5)),
        C3(c.take(ldc)),
        CQ(c.take(ldc)),
        CL(c.take(ldc)) {}
};

// The tables of order4.cpp: pair tables over (a, b), column tables over c, the short PREV2 and
// PREV1 weights, then the partial results ACC4A..ACC4G and LINTERM4.
struct OrderFourArrays {
  double *LP, *RP, *PIK, *PA, *PB, *PC, *PD;
  double *XL, *SLK, *SLJ, *SLI;
  double *WC, *WE, *WG, *WU;
  double *CA, *CB, *CC, *CD, *CE, *CF, *CG, *CL;
  OrderFourArrays(Carver& c, const Extents& e, std::int64_t ldc)
      : LP(c.take(e.pow[2])),
        RP(c.take(e.pow[2])),
        PIK(c.take(e.pow[2])),
        PA(c.take(e.pow[2])),
        PB(c.take(e.pow[2])),
        PC(c.take(e.pow[2])),
        PD(c.take(e.pow[2])),
        XL(c.take(e.N5)),
        SLK(c.take(e.N5)),
        SLJ(c.take(e.N5)),
        SLI(c.take(e.N5)),
        WC(c.take(e.pow[2])),
        WE(c.take(e.pow[2])),
        WG(c.take(e.pow[2])),
        WU(c.take(e.N5)),
        CA(c.take(ldc)),
        CB(c.take(ldc)),
        CC(c.take(ldc)),
        CD(c.take(ldc)),
        CE(c.take(ldc)),
        CF(c.take(ldc)),
        CG(c.take(ldc)),
        CL(c.take(ldc)) {}
};

// One-row stages, per lane (kGroupTuples tuples): lane tables [m][kGroupTuples] of the transition
// columns of the tuples, pair tables, then one sum per term.
struct OrderThreeOneRowArrays {
  double *XI, *XJ, *XK, *SIJ, *SJK, *SIK, *TIJK;
  double* RP;   // kron(x[j], x[k])
  double* acc;  // ACC3, QUADTERM3, LINTERM3
  OrderThreeOneRowArrays(Carver& c, const Extents& e)
      : XI(c.take(e.N5)),
        XJ(c.take(e.N5)),
        XK(c.take(e.N5)),
        SIJ(c.take(e.N5)),
        SJK(c.take(e.N5)),
        SIK(c.take(e.N5)),
        TIJK(c.take(e.N5)),
        RP(c.take(e.pow[2])),
        acc(c.take(3)) {}
};

// PA..PD are in quad layout (microkernel.hpp), 4 * quad_stride(N5^2) doubles each.
struct OrderFourOneRowArrays {
  static constexpr int kTerms = 8;  // ACC4A..ACC4G, LINTERM4
  double *XL, *XI, *XJ, *XK;
  double *SLK, *SIJ, *SLJ, *SIK, *SLI, *SJK;
  double *TIJK, *TLJK, *TLIJ, *TLIK;
  double* U;
  double *LP, *RP, *PIK;
  double *PA, *PB, *PC, *PD;
  double* acc;  // one sum per term
  OrderFourOneRowArrays(Carver& c, const Extents& e)
      : XL(c.take(e.N5)),
        XI(c.take(e.N5)),
        XJ(c.take(e.N5)),
        XK(c.take(e.N5)),
        SLK(c.take(e.N5)),
        SIJ(c.take(e.N5)),
        SLJ(c.take(e.N5)),
        SIK(c.take(e.N5)),
        SLI(c.take(e.N5)),
        SJK(c.take(e.N5)),
        TIJK(c.take(e.N5)),
        TLJK(c.take(e.N5)),
        TLIJ(c.take(e.N5)),
        TLIK(c.take(e.N5)),
        U(c.take(e.N5)),
        LP(c.take(e.pow[2])),
        RP(c.take(e.pow[2])),
        PIK(c.take(e.pow[2])),
        PA(c.take_whole(4 * quad_stride(e.pow[2]))),
        PB(c.take_whole(4 * quad_stride(e.pow[2]))),
        PC(c.take_whole(4 * quad_stride(e.pow[2]))),
        PD(c.take_whole(4 * quad_stride(e.pow[2]))),
        acc(c.take(kTerms)) {}
};

// Doubles a layout takes for `columns` columns.
template <class Arrays, class... Args>
std::int64_t layout_doubles(std::int64_t columns, const Extents& e, Args... args) {
  Carver count(nullptr, columns);
  Arrays(count, e, args...);
  return count.used();
}

}  // namespace varnholt::current

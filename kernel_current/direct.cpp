// The stages of a small problem as plain loops: each output element is one running sum per term,
// from +0 over the summation index ascending (first trailing index fastest), with every weight
// formed where it is used, in the grouping of the blocked stages (order12.cpp .. order4.cpp).
// No tables, no packing, no scratch: for a handful of rows and variables the blocked machinery
// costs more than the arithmetic.
#include "kernel_current/stages.hpp"

namespace varnholt::current {

namespace {

// One row of PREV (prev points at the row, elements N4 apart) against a weight of its k trailing
// indices, the first fastest: w(a), w(b, a), w(c, b, a) or w(d, c, b, a). One running sum.
template <class Weight>
double contract1(const double* prev, std::int64_t N4, std::int64_t N5, Weight w) {
  // The sum starts at +0 and takes its terms one at a time in ascending order; splitting or
  // reordering it would change the rounding, and with it the result bits.
  double acc = 0.0;
  // Neighbouring trailing indices of one row lie a whole column apart, so prev moves by N4 doubles
  // per step.
  for (std::int64_t a = 0; a < N5; ++a, prev += N4)
    acc = acc + w(a) * *prev;
  return acc;
}
// prev is never reset between passes of the outer loop, so it reaches flat index b*N5 + a on its
// own: with N5 = 3, b = 1, a = 2 it stands 5*N4 past the start. The loop nest must therefore keep
// the fastest index innermost.
template <class Weight>
double contract2(const double* prev, std::int64_t N4, std::int64_t N5, Weight w) {
  double acc = 0.0;
  for (std::int64_t b = 0; b < N5; ++b)
    for (std::int64_t a = 0; a < N5; ++a, prev += N4)
      acc = acc + w(b, a) * *prev;
  return acc;
}
template <class Weight>
double contract3(const double* prev, std::int64_t N4, std::int64_t N5, Weight w) {
  double acc = 0.0;
  for (std::int64_t c = 0; c < N5; ++c)
    for (std::int64_t b = 0; b < N5; ++b)
      for (std::int64_t a = 0; a < N5; ++a, prev += N4)
        acc = acc + w(c, b, a) * *prev;
  return acc;
}
template <class Weight>
double contract4(const double* prev, std::int64_t N4, std::int64_t N5, Weight w) {
  double acc = 0.0;
  for (std::int64_t d = 0; d < N5; ++d)
    for (std::int64_t c = 0; c < N5; ++c)
      for (std::int64_t b = 0; b < N5; ++b)
        for (std::int64_t a = 0; a < N5; ++a, prev += N4)
          acc = acc + w(d, c, b, a) * *prev;
  return acc;
}

using I = std::int64_t;

}  // namespace

// Each column j of slot v is PREV1 times the weight column x(j), one row at a time. A single index
// has no other arrangements, so no fill follows.
void direct_order_one(const StageContext& sc, std::int64_t v, double* OUT1) {
  const Extents& e = sc.e;
  const TransitionColumns col{sc.g, e};
  for (I j = 0; j < e.N5; ++j) {
    const double* xj = col.x(j);
    double* out = OUT1 + e.out_offset(v, j);
    for (I t = 0; t < e.N4; ++t)
      out[t] = contract1(sc.PREV1 + t, e.N4, e.N5, [&](I a) { return xj[a]; });
  }
}

// Only pairs a <= c are computed, 6 of 9 for N5 = 3; the fill at the end supplies the rest.
void direct_order_two(const StageContext& sc, std::int64_t v, double* OUT2) {
  const Extents& e = sc.e;
  const I N4 = e.N4, N5 = e.N5;
  const TransitionColumns col{sc.g, e};
  for (I a = 0; a < N5; ++a)
    for (I c = a; c < N5; ++c) {
      const double *xa = col.x(a), *xc = col.x(c), *sac = col.S(a, c);
      // The smaller index goes in the fastest position, which is where fill_arrangements looks for
      // its source: (0, 2) with N5 = 3 lands at flat 6 and is later copied to flat 2.
      double* out = OUT2 + e.out_offset(v, a + c * N5);
      for (I t = 0; t < N4; ++t) {
        // The slow index b of PREV2 meets x(a) and the fast index p meets x(c); swapping them
        // would pair the weights with the wrong elements.
        const double quad =
            contract2(sc.PREV2 + t, N4, N5, [&](I b, I p) { return xa[b] * xc[p]; });
        const double lin = contract1(sc.PREV1 + t, N4, N5, [&](I p) { return sac[p]; });
        out[t] = quad + lin;
      }
    }
  fill_arrangements(e, v, 2, OUT2);
}

// The terms cover the five ways to split {i, j, k} into groups: three singles on PREV3, three
// pair-and-single splits on PREV2, and the whole triple on PREV1.
void direct_order_three(const StageContext& sc, std::int64_t v, double* OUT3) {
  const Extents& e = sc.e;
  const I N4 = e.N4, N5 = e.N5;
  const TransitionColumns col{sc.g, e};
  for (I i = 0; i < N5; ++i)
    for (I j = i; j < N5; ++j)
      for (I k = j; k < N5; ++k) {
        const double *xi = col.x(i), *xj = col.x(j), *xk = col.x(k);
        const double *sij = col.S(i, j), *sjk = col.S(j, k), *sik = col.S(i, k);
        const double* tijk = col.T(i, j, k);
        double* out = OUT3 + e.out_offset(v, i + j * N5 + k * e.pow[2]);
        for (I t = 0; t < N4; ++t) {
          // The parentheses fix the rounding: xj*xk is rounded before xi multiplies it.
          const double acc = contract3(sc.PREV3 + t, N4, N5,
                                       [&](I c, I b, I a) { return xi[c] * (xj[b] * xk[a]); });
          // The three pair-and-single weights are added first and multiply the PREV2 element once,
          // so they share one running sum.
          const double quad = contract2(sc.PREV2 + t, N4, N5, [&](I b, I a) {
            return sij[b] * xk[a] + (xi[b] * sjk[a] + sik[b] * xj[a]);
          });
          const double lin = contract1(sc.PREV1 + t, N4, N5, [&](I a) { return tijk[a]; });
          out[t] = (acc + quad) + lin;
        }
      }
  fill_arrangements(e, v, 3, OUT3);
}

// The terms cover all 15 ways to split {l, i, j, k} into groups: one in A, six with a single pair
// in B, D and F, three pair-pair and four triple-single in C, E and G, and the whole tuple in L.
void direct_order_four(const StageContext& sc, std::int64_t v, double* OUT4) {
  const Extents& e = sc.e;
  const I N4 = e.N4, N5 = e.N5;
  const TransitionColumns col{sc.g, e};
  const double *PREV1 = sc.PREV1, *PREV2 = sc.PREV2;
  const double *PREV3 = sc.PREV3, *PREV4 = sc.PREV4;
  for (I l = 0; l < N5; ++l)
    for (I i = l; i < N5; ++i)
      for (I j = i; j < N5; ++j)
        for (I k = j; k < N5; ++k) {
          const double *xl = col.x(l), *xi = col.x(i), *xj = col.x(j), *xk = col.x(k);
          const double *slk = col.S(l, k), *sij = col.S(i, j), *slj = col.S(l, j);
          const double *sik = col.S(i, k), *sli = col.S(l, i), *sjk = col.S(j, k);
          const double *tijk = col.T(i, j, k), *tljk = col.T(l, j, k);
          const double *tlij = col.T(l, i, j), *tlik = col.T(l, i, k);
          const double* u = col.U(l, i, j, k);
          double* out = OUT4 + e.out_offset(v, l + i * N5 + j * e.pow[2] + k * e.pow[3]);
          // Every row forms all its weights again; A alone takes N5^4 steps per row and tuple, 81
          // for N5 = 3.
          for (I t = 0; t < N4; ++t) {
            const double A = contract4(PREV4 + t, N4, N5, [&](I d, I c, I b, I a) {
              return (xl[d] * xi[c]) * (xj[b] * xk[a]);
            });
            const double B = contract3(PREV3 + t, N4, N5, [&](I c, I b, I a) {
              return xl[c] * (sij[b] * xk[a]) +
                     (slk[c] * (xi[b] * xj[a]) +
                      (xl[c] * (xi[b] * sjk[a]) + xl[c] * (sik[b] * xj[a])));
            });
            const double C = contract2(PREV2 + t, N4, N5,
                                       [&](I b, I a) { return slk[b] * sij[a] + xl[b] * tijk[a]; });
            // D and F read PREV3 as B does but stay separate sums, since merging them would round
            // differently.
            const double D = contract3(PREV3 + t, N4, N5,
                                       [&](I c, I b, I a) { return slj[c] * (xi[b] * xk[a]); });
            const double E = contract2(PREV2 + t, N4, N5,
                                       [&](I b, I a) { return slj[b] * sik[a] + tljk[b] * xi[a]; });
            const double F = contract3(PREV3 + t, N4, N5,
                                       [&](I c, I b, I a) { return sli[c] * (xj[b] * xk[a]); });
            const double G = contract2(PREV2 + t, N4, N5, [&](I b, I a) {
              return tlij[b] * xk[a] + (sli[b] * sjk[a] + tlik[b] * xj[a]);
            });
            const double L = contract1(PREV1 + t, N4, N5, [&](I a) { return u[a]; });
            // The partial sums are added strictly left to right; floating-point addition is not
            // associative, so this order is part of the result.
            out[t] = ((((((A + B) + C) + D) + E) + F) + G) + L;
          }
        }
  // This must come after the loops, because it copies from the sorted columns they write.
  fill_arrangements(e, v, 4, OUT4);
}

}  // namespace varnholt::current

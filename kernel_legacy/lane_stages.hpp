// The stages of the legacy kernel for one group of rows, written once for every lane type and
// included by each instruction-set file inside its own namespace (VARNHOLT_LANE_NAMESPACE), so
// that no function compiled with one file's flags is ever linked into another path.
//
// What must not change: every output element goes through exactly the roundings of the plain form
// (tests/reference/legacy_*.cpp): the same products, grouped the same way, every sum accumulated
// from +0 in ascending order of its index. What is free: which of those sums are formed once and
// reused. A term's inner sums depend on fewer positions than the whole tuple, e.g. in
//   T1 = sum_(c,d) ((sum_a (sum_b IN5(b,k) S4(a,b,c,d)) IN5(a,j)) IN5(c,l)) IN5(d,m)
// the innermost sum depends on (a, c, d, k) only and the middle one on (j, k, c, d). Each such
// partial sum is formed once per step into a lane table (layout in row_groups.hpp) and read back
// wherever the plain form would recompute it; a product of two rounded values is the same whoever
// forms it, and x*y == y*x exactly. Lane r of every vector belongs to row t0 + r: the lanes only
// ever meet in loads and stores.
//
// Index conventions: zero-based, first index fastest, N = N5; IN5(a,j) = x[a + jN],
// IN6(a,j,k) = y[a + (j + kN)N], IN7 = z, IN8 = w likewise. A lane array holds W doubles per entry.
#ifndef VARNHOLT_LANE_NAMESPACE
#error "define VARNHOLT_LANE_NAMESPACE before including lane_stages.hpp"
#endif

#include <cstdint>

#include "kernel_legacy/row_groups.hpp"

namespace varnholt::legacy::VARNHOLT_LANE_NAMESPACE {

using i64 = std::int64_t;

// A lane operand: entry (a, l, m) at p + (a*sa + l*sl + m*sm)*W doubles.
struct LaneOperand {
  const double* p;
  i64 sa, sl, sm;
};
// A transition operand: element (a, l, m) at p[a*sa + l*sl + m*sm].
struct ScalarOperand {
  const double* p;
  i64 sa, sl, sm;
};
// A lane plane: entry (l, m) at p + (l*sl + m*sm)*W doubles.
struct LanePlane {
  double* p;
  i64 sl, sm;
};

// sum_{a < n} A(a) * b(a), from +0 in ascending a.
template <class L>
inline typename L::V dot(i64 n, const double* A, i64 sa, const double* b, i64 sb) {
  typename L::V acc = L::zero();
  for (i64 a = 0; a < n; ++a)
    acc = L::add(acc, L::mul(L::load(A + a * sa * L::W), L::bcast(b + a * sb)));
  return acc;
}

// B independent sums side by side (entries i < B of one plane row), so that the additions of
// one sum wait for each other and nothing else. Strides in doubles.
template <class L, int B>
inline void dot_run(i64 n, const double* A, i64 sa, i64 sm, const double* b, i64 bsa, i64 bsm,
                    double* C, i64 cm) {
  typename L::V acc[B];
#pragma GCC unroll 8
  for (int i = 0; i < B; ++i)
    acc[i] = L::zero();
  for (i64 a = 0; a < n; ++a)
#pragma GCC unroll 8
    for (int i = 0; i < B; ++i)
      acc[i] =
          L::add(acc[i], L::mul(L::load(A + a * sa + i * sm), L::bcast(b + a * bsa + i * bsm)));
#pragma GCC unroll 8
  for (int i = 0; i < B; ++i)
    L::store(C + i * cm, acc[i]);
}

// A register block of an outer-product sum: for i < LB, j < MB
//   C(i, j) = sum_{a < n} A(a, i) * b(a, j), from +0 in ascending a,
// with A(a, i) the lane entry at A + a*sa + i*si, b(a, j) at b + a*bsa + j*bsj and C(i, j) at
// C + i*ci + j*cj (strides in doubles). Per a: LB lane loads, MB broadcasts, LB*MB products.
template <class L, int LB, int MB>
inline void outer_block(i64 n, const double* A, i64 sa, i64 si, const double* b, i64 bsa, i64 bsj,
                        double* C, i64 ci, i64 cj) {
  using V = typename L::V;
  V acc[LB][MB];
#pragma GCC unroll 8
  for (int i = 0; i < LB; ++i)
#pragma GCC unroll 8
    for (int j = 0; j < MB; ++j)
      acc[i][j] = L::zero();
  for (i64 a = 0; a < n; ++a) {
    V av[LB];
#pragma GCC unroll 8
    for (int i = 0; i < LB; ++i)
      av[i] = L::load(A + a * sa + i * si);
#pragma GCC unroll 8
    for (int j = 0; j < MB; ++j) {
      const V bv = L::bcast(b + a * bsa + j * bsj);
#pragma GCC unroll 8
      for (int i = 0; i < LB; ++i)
        acc[i][j] = L::add(acc[i][j], L::mul(av[i], bv));
    }
  }
#pragma GCC unroll 8
  for (int i = 0; i < LB; ++i)
#pragma GCC unroll 8
    for (int j = 0; j < MB; ++j)
      L::store(C + i * ci + j * cj, acc[i][j]);
}

template <class L, int LB>
void outer_rows(i64 n, i64 nj, const double* A, i64 sa, i64 si, const double* b, i64 bsa, i64 bsj,
                double* C, i64 ci, i64 cj) {
  i64 j = 0;
  for (; j + 4 <= nj; j += 4)
    outer_block<L, LB, 4>(n, A, sa, si, b + j * bsj, bsa, bsj, C + j * cj, ci, cj);
  const double* bj = b + j * bsj;
  double* Cj = C + j * cj;
  switch (nj - j) {
    case 3:
      outer_block<L, LB, 3>(n, A, sa, si, bj, bsa, bsj, Cj, ci, cj);
      break;
    case 2:
      outer_block<L, LB, 2>(n, A, sa, si, bj, bsa, bsj, Cj, ci, cj);
      break;
    case 1:
      outer_block<L, LB, 1>(n, A, sa, si, bj, bsa, bsj, Cj, ci, cj);
      break;
    default:
      break;
  }
}

// C(i, j) = sum_a A(a, i) * b(a, j) for i < ni, j < nj (strides as in outer_block).
template <class L>
void outer_plane(i64 n, i64 ni, i64 nj, const double* A, i64 sa, i64 si, const double* b, i64 bsa,
                 i64 bsj, double* C, i64 ci, i64 cj) {
  i64 i = 0;
  for (; i + 2 <= ni; i += 2)
    outer_rows<L, 2>(n, nj, A + i * si, sa, si, b, bsa, bsj, C + i * ci, ci, cj);
  if (i < ni) outer_rows<L, 1>(n, nj, A + i * si, sa, si, b, bsa, bsj, C + i * ci, ci, cj);
}

// C(l, m) = sum_{a < n} A(a, l, m) * b(a, l, m) for l < nl, m < nm, each sum from +0 in
// ascending a. Every short sum of every term and table is one call of this. When one operand
// follows l only and the other m only, the sums form an outer product and run in register
// blocks, as they do when the lane operand is the same for every (l, m); otherwise B sums of one
// plane row run side by side.
template <class L>
void dot_plane(i64 n, i64 nl, i64 nm, LaneOperand A, ScalarOperand b, LanePlane C) {
  constexpr int W = L::W;
  if (A.sm == 0 && b.sl == 0) {
    outer_plane<L>(n, nl, nm, A.p, A.sa * W, A.sl * W, b.p, b.sa, b.sm, C.p, C.sl * W, C.sm * W);
    return;
  }
  if (A.sl == 0 && b.sm == 0) {
    outer_plane<L>(n, nm, nl, A.p, A.sa * W, A.sm * W, b.p, b.sa, b.sl, C.p, C.sm * W, C.sl * W);
    return;
  }
  if (A.sl == 0 && A.sm == 0) {
    for (i64 l = 0; l < nl; ++l)
      outer_plane<L>(n, 1, nm, A.p, A.sa * W, 0, b.p + l * b.sl, b.sa, b.sm, C.p + l * C.sl * W, 0,
                     C.sm * W);
    return;
  }
  for (i64 l = 0; l < nl; ++l) {
    const double* Al = A.p + l * A.sl * W;
    const double* bl = b.p + l * b.sl;
    double* Cl = C.p + l * C.sl * W;
    i64 m = 0;
    for (; m + 8 <= nm; m += 8)
      dot_run<L, 8>(n, Al + m * A.sm * W, A.sa * W, A.sm * W, bl + m * b.sm, b.sa, b.sm,
                    Cl + m * C.sm * W, C.sm * W);
    for (; m + 4 <= nm; m += 4)
      dot_run<L, 4>(n, Al + m * A.sm * W, A.sa * W, A.sm * W, bl + m * b.sm, b.sa, b.sm,
                    Cl + m * C.sm * W, C.sm * W);
    for (; m < nm; ++m)
      dot_run<L, 1>(n, Al + m * A.sm * W, A.sa * W, A.sm * W, bl + m * b.sm, b.sa, b.sm,
                    Cl + m * C.sm * W, C.sm * W);
  }
}

// The four-group term of order four for positions l0..l0+LB-1 and m0..m0+MB-1 (j, k fixed):
//   T(l, m) = one running sum over (c, d), c outer, d inner, of (M(c,d) * x(c,l)) * x(d,m)
// with M(c,d) = M4 entry (c*N + d) for this (j, k), contiguous in d. The product M*x(c,l) is
// formed once per (c, d, l) and reused for every m, exactly as rounded in the plain form.
template <class L, int LB, int MB>
inline void t1_block(i64 N, const double* M, const double* x, i64 l0, i64 m0, double* T) {
  using V = typename L::V;
  constexpr int W = L::W;
  V acc[LB][MB];
#pragma GCC unroll 8
  for (int i = 0; i < LB; ++i)
#pragma GCC unroll 8
    for (int j = 0; j < MB; ++j)
      acc[i][j] = L::zero();
  for (i64 c = 0; c < N; ++c) {
    V xc[LB];
#pragma GCC unroll 8
    for (int i = 0; i < LB; ++i)
      xc[i] = L::bcast(x + c + (l0 + i) * N);
    const double* Mc = M + c * N * W;
    for (i64 d = 0; d < N; ++d) {
      const V md = L::load(Mc + d * W);
#pragma GCC unroll 8
      for (int i = 0; i < LB; ++i) {
        const V u = L::mul(md, xc[i]);
#pragma GCC unroll 8
        for (int j = 0; j < MB; ++j)
          acc[i][j] = L::add(acc[i][j], L::mul(u, L::bcast(x + d + (m0 + j) * N)));
      }
    }
  }
#pragma GCC unroll 8
  for (int i = 0; i < LB; ++i)
#pragma GCC unroll 8
    for (int j = 0; j < MB; ++j)
      L::store(T + ((l0 + i) + (m0 + j) * N) * W, acc[i][j]);
}

template <class L, int LB>
void t1_rows(i64 N, const double* M, const double* x, i64 l0, double* T) {
  i64 m = 0;
  for (; m + 4 <= N; m += 4)
    t1_block<L, LB, 4>(N, M, x, l0, m, T);
  switch (N - m) {
    case 3:
      t1_block<L, LB, 3>(N, M, x, l0, m, T);
      break;
    case 2:
      t1_block<L, LB, 2>(N, M, x, l0, m, T);
      break;
    case 1:
      t1_block<L, LB, 1>(N, M, x, l0, m, T);
      break;
    default:
      break;
  }
}

// T(l, m) at [l + mN] for every (l, m).
template <class L>
void t1_plane(i64 N, const double* M, const double* x, double* T) {
  i64 l = 0;
  for (; l + 2 <= N; l += 2)
    t1_rows<L, 2>(N, M, x, l, T);
  if (l < N) t1_rows<L, 1>(N, M, x, l, T);
}

// TOTAL = TOTAL + TERM entry by entry: the terms of an element are added in table order.
template <class L>
void add_plane(i64 entries, double* total, const double* term) {
  for (i64 p = 0; p < entries; ++p)
    L::store(total + p * L::W, L::add(L::load(total + p * L::W), L::load(term + p * L::W)));
}

// Pointers of one group's workspace and the call's arrays.
struct Group {
  const GroupJob& job;
  i64 N, N2, N3;
  const double *x, *y, *z, *w;
  double *S1, *S2, *S3, *S4, *I2, *Y2, *P3, *M3, *P4, *M4, *Q3, *R3, *Z2, *WA, *WB, *TOTAL, *TERM;

  explicit Group(const GroupJob& j) : job(j) {
    N = j.N5;
    N2 = N * N;
    N3 = N2 * N;
    x = j.IN[4];
    y = j.IN[5];
    z = j.IN[6];
    w = j.IN[7];
    const LaneLayout& o = j.layout;
    double* base = j.work;
    S1 = base + o.S1, S2 = base + o.S2, S3 = base + o.S3, S4 = base + o.S4;
    I2 = base + o.I2, Y2 = base + o.Y2, P3 = base + o.P3, M3 = base + o.M3;
    P4 = base + o.P4, M4 = base + o.M4, Q3 = base + o.Q3, R3 = base + o.R3, Z2 = base + o.Z2;
    WA = base + o.WA, WB = base + o.WB, TOTAL = base + o.TOTAL, TERM = base + o.TERM;
  }

  // Offset of OUTk(t0, v, flat); the group's rows follow at +1, +2, ...
  i64 out_offset(i64 v, i64 flat) const { return job.t0 + v * job.N4 + flat * job.N4 * job.slots; }
};

template <class L>
void store_value(const Group& g, double* out, i64 v, i64 flat, typename L::V value) {
  L::store_rows(out + g.out_offset(v, flat), value, g.job.rows);
}

// ---- Orders one to three -------------------------------------------------------------------

// OUT1(j) = sum_a IN5(a,j) S1(a).
template <class L>
void order_one(const Group& g, i64 v) {
  for (i64 j = 0; j < g.N; ++j)
    store_value<L>(g, g.job.OUT[0], v, j, dot<L>(g.N, g.S1, 1, g.x + j * g.N, 1));
}

// The tables of one step that orders two to four share (row_groups.hpp). With order four every
// ordering of IN6 is used; below it only nondecreasing ones are read.
template <class L>
void form_step_tables(const Group& g) {
  const i64 N = g.N, N2 = g.N2;
  constexpr int W = L::W;
  dot_plane<L>(N, N, N, {g.S2, N, 0, 1}, {g.x, 1, N, 0}, {g.I2, N, 1});
  if (g.job.order < 3) return;
  for (i64 l = 0; l < N; ++l) {
    const i64 nk = g.job.order >= 4 ? N : l + 1;
    dot_plane<L>(N, nk, N, {g.S2, N, 0, 1}, {g.y + l * N2, 1, N, 0}, {g.Y2 + l * N2 * W, N, 1});
  }
  for (i64 c = 0; c < N; ++c)
    dot_plane<L>(N, N, N, {g.S3 + c * N2 * W, N, 0, 1}, {g.x, 1, N, 0}, {g.P3 + c * N2 * W, N, 1});
  dot_plane<L>(N, N2, N, {g.P3, 1, N, 0}, {g.x, 1, 0, N}, {g.M3, N, 1});
}

// For j <= k: OUT2(j,k) = OUT2(k,j) = Q + L, Q = sum_a I2(a,k) IN5(a,j), L = sum_a S1(a)
// IN6(a,j,k).
template <class L>
void order_two(const Group& g, i64 v) {
  const i64 N = g.N;
  for (i64 j = 0; j < N; ++j)
    for (i64 k = j; k < N; ++k) {
      const auto Q = dot<L>(N, g.I2 + k * N * L::W, 1, g.x + j * N, 1);
      const auto Lin = dot<L>(N, g.S1, 1, g.y + (j + k * N) * N, 1);
      const auto value = L::add(Q, Lin);
      store_value<L>(g, g.job.OUT[1], v, j + k * N, value);
      store_value<L>(g, g.job.OUT[1], v, k + j * N, value);
    }
}

// For j <= k <= l the five terms, added in order and copied to all six orderings:
//   T1 = sum_c M3(j,k,c) IN5(c,l)      T2 = sum_a Y2(a,k,l) IN5(a,j)
//   T3 = sum_a I2(a,k) IN6(a,j,l)      T4 = sum_a I2(a,l) IN6(a,j,k)
//   T5 = sum_a S1(a) IN7(a,j,k,l)
template <class L>
void order_three(const Group& g, i64 v) {
  const i64 N = g.N, N2 = g.N2;
  constexpr int W = L::W;
  double* OUT3 = g.job.OUT[2];
  for (i64 j = 0; j < N; ++j)
    for (i64 k = j; k < N; ++k)
      for (i64 l = k; l < N; ++l) {
        const auto T1 = dot<L>(N, g.M3 + (j + k * N) * W, N2, g.x + l * N, 1);
        const auto T2 = dot<L>(N, g.Y2 + (k * N + l * N2) * W, 1, g.x + j * N, 1);
        const auto T3 = dot<L>(N, g.I2 + k * N * W, 1, g.y + (j + l * N) * N, 1);
        const auto T4 = dot<L>(N, g.I2 + l * N * W, 1, g.y + (j + k * N) * N, 1);
        const auto T5 = dot<L>(N, g.S1, 1, g.z + (j + k * N + l * N2) * N, 1);
        const auto value = L::add(L::add(L::add(L::add(T1, T2), T3), T4), T5);
        const i64 orderings[6] = {j + k * N + l * N2, j + l * N + k * N2, k + j * N + l * N2,
                                  k + l * N + j * N2, l + j * N + k * N2, l + k * N + j * N2};
        for (i64 flat : orderings)
          store_value<L>(g, OUT3, v, flat, value);
      }
}

// ---- Order four ----------------------------------------------------------------------------

// The tables that depend on the second position k (row_groups.hpp).
template <class L>
void form_k_tables(const Group& g, i64 k) {
  const i64 N = g.N, N2 = g.N2, N3 = g.N3;
  constexpr int W = L::W;
  for (i64 c = 0; c < N; ++c) {
    // P4(a, c, d) over (d, a); S4(a,b,c,d) at a + bN + cN^2 + dN^3.
    dot_plane<L>(N, N, N, {g.S4 + c * N2 * W, N, N3, 1}, {g.x + k * N, 1, 0, 0},
                 {g.P4 + c * N2 * W, N, 1});
    // Q3(a, m, c) over (m, a).
    dot_plane<L>(N, N, N, {g.S3 + c * N2 * W, N, 0, 1}, {g.y + k * N, 1, N2, 0},
                 {g.Q3 + c * N2 * W, N, 1});
  }
  // M4(q, j) over (j, q), q = cN + d.
  dot_plane<L>(N, N, N2, {g.P4, 1, 0, N}, {g.x, 1, N, 0}, {g.M4, N2, 1});
  // R3(j, m, c) over (r, j), r = m + cN.
  dot_plane<L>(N, N2, N, {g.Q3, 1, N, 0}, {g.x, 1, 0, N}, {g.R3, N, 1});
  // Z2(a, l, m) over (r, a), r = l + mN; IN7(b,k,l,m) at b + kN + rN^2.
  dot_plane<L>(N, N2, N, {g.S2, N, 0, 1}, {g.z + k * N, 1, N2, 0}, {g.Z2, N, 1});
}

// One term over the (l, m) plane for fixed (j, k): C(l,m) = sum_a A(a,l,m) * b(a,l,m).
struct PlaneTerm {
  LaneOperand A;
  ScalarOperand b;
};

// OUT4(j, k, l, m) for every (l, m): T1, then T2..T15 each formed whole and added in table order.
template <class L>
void order_four_jk(const Group& g, i64 v, i64 j, i64 k) {
  const i64 N = g.N, N2 = g.N2, N3 = g.N3;
  constexpr int W = L::W;
  const double *x = g.x, *y = g.y, *z = g.z, *w = g.w;
  // WA(m, c) over (c, m) and WB(l, c) over (c, l).
  dot_plane<L>(N, N, N, {g.P3 + k * N * W, 1, N2, 0}, {y + j * N, 1, 0, N2}, {g.WA, N, 1});
  dot_plane<L>(N, N, N, {g.P3, 1, N2, N}, {y + (j + k * N) * N, 1, 0, 0}, {g.WB, N, 1});

  t1_plane<L>(N, g.M4 + j * N2 * W, x, g.TOTAL);
  const PlaneTerm terms[14] = {
      // T2  {j}{k}{l,m}   sum_c M3(j,k,c) IN6(c,l,m)
      {{g.M3 + (j + k * N) * W, N2, 0, 0}, {y, 1, N, N2}},
      // T3  {j}{k,m}{l}   sum_c R3(j,m,c) IN5(c,l)
      {{g.R3 + j * W, N2, 0, N}, {x, 1, N, 0}},
      // T4  {j,m}{k}{l}   sum_c WA(m,c) IN5(c,l)
      {{g.WA, N, 0, 1}, {x, 1, N, 0}},
      // T5  {j}{k,l}{m}   sum_c R3(j,l,c) IN5(c,m)
      {{g.R3 + j * W, N2, N, 0}, {x, 1, 0, N}},
      // T6  {j}{k,l,m}    sum_a Z2(a,l,m) IN5(a,j)
      {{g.Z2, 1, N, N2}, {x + j * N, 1, 0, 0}},
      // T7  {j,m}{k,l}    sum_a Y2(a,k,l) IN6(a,j,m)
      {{g.Y2 + k * N * W, 1, N2, 0}, {y + j * N, 1, 0, N2}},
      // T8  {j,l}{k}{m}   sum_c WA(l,c) IN5(c,m)
      {{g.WA, N, 1, 0}, {x, 1, 0, N}},
      // T9  {j,l}{k,m}    sum_a Y2(a,k,m) IN6(a,j,l)
      {{g.Y2 + k * N * W, 1, 0, N2}, {y + j * N, 1, N2, 0}},
      // T10 {j,l,m}{k}    sum_a I2(a,k) IN7(a,j,l,m)
      {{g.I2 + k * N * W, 1, 0, 0}, {z + j * N, 1, N2, N3}},
      // T11 {j,k}{l}{m}   sum_c WB(l,c) IN5(c,m)
      {{g.WB, N, 1, 0}, {x, 1, 0, N}},
      // T12 {j,k}{l,m}    sum_a Y2(a,l,m) IN6(a,j,k)
      {{g.Y2, 1, N, N2}, {y + (j + k * N) * N, 1, 0, 0}},
      // T13 {j,k,m}{l}    sum_a I2(a,l) IN7(a,j,k,m)
      {{g.I2, 1, N, 0}, {z + (j + k * N) * N, 1, 0, N3}},
      // T14 {j,k,l}{m}    sum_a I2(a,m) IN7(a,j,k,l)
      {{g.I2, 1, 0, N}, {z + (j + k * N) * N, 1, N3, 0}},
      // T15 {j,k,l,m}     sum_a S1(a) IN8(a,j,k,l,m)
      {{g.S1, 1, 0, 0}, {w + (j + k * N) * N, 1, N3, N3 * N}},
  };
  for (const PlaneTerm& t : terms) {
    dot_plane<L>(N, N, N, t.A, t.b, {g.TERM, 1, N});
    add_plane<L>(N2, g.TOTAL, g.TERM);
  }
  for (i64 p = 0; p < N2; ++p)
    store_value<L>(g, g.job.OUT[3], v, j + k * N + p * N2, L::load(g.TOTAL + p * W));
}

template <class L>
void order_four(const Group& g, i64 v) {
  for (i64 k = 0; k < g.N; ++k) {
    g.job.poll();
    form_k_tables<L>(g, k);
    for (i64 j = 0; j < g.N; ++j)
      order_four_jk<L>(g, v, j, k);
  }
}

// ---- The group's run -----------------------------------------------------------------------

// State of order k from the call's initial arrays; lanes of rows that exist take their row's
// values, the others hold zeros throughout (the carry leaves them alone).
template <class L>
void load_state(const Group& g, int k, double* S, const double* in) {
  const GroupJob& job = g.job;
  i64 entries = 1;
  for (int i = 0; i < k; ++i)
    entries *= g.N;
  for (i64 p = 0; p < entries; ++p)
    for (int r = 0; r < L::W; ++r)
      S[p * L::W + r] = r < job.rows ? in[job.t0 + r + p * job.N4] : 0.0;
}

template <class L>
void carry_state(const Group& g, int k, double* S, i64 v) {
  const GroupJob& job = g.job;
  const double* out = job.OUT[k - 1];
  i64 entries = 1;
  for (int i = 0; i < k; ++i)
    entries *= g.N;
  for (i64 p = 0; p < entries; ++p)
    for (int r = 0; r < job.rows; ++r)
      S[p * L::W + r] = out[g.out_offset(v, p) + r];
}

template <class L>
void advance_row_group(const GroupJob& job) {
  const Group g(job);
  double* const S[4] = {g.S1, g.S2, g.S3, g.S4};
  for (int k = 1; k <= job.order; ++k)
    load_state<L>(g, k, S[k - 1], job.IN[k - 1]);
  for (i64 v = job.v0; v < job.slots; ++v) {
    job.poll();
    order_one<L>(g, v);
    if (job.order >= 2) {
      form_step_tables<L>(g);
      order_two<L>(g, v);
    }
    if (job.order >= 3) order_three<L>(g, v);
    if (job.order >= 4) order_four<L>(g, v);
    // Orders above the highest computed one are never read, so they need no carry.
    for (int k = 1; k <= job.order; ++k)
      carry_state<L>(g, k, S[k - 1], v);
  }
}

}  // namespace varnholt::legacy::VARNHOLT_LANE_NAMESPACE

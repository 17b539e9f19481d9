#include "kernel_fast/steps.hpp"

#include <algorithm>
#include <cstdint>

namespace varnholt::fast {

namespace {

// Row vector r of a packed array.
inline const double* rowv(const double* base, std::int64_t N4, std::int64_t r) {
  return base + r * N4;
}

// Slice s < slices, column c < J at out + s*slice_out + c*ostride (ostride 0: N4):
// sum_a W[a + c*ldw] * (in[s*K + a] + in_offset).
void product(const StepData& s, std::int64_t K, const double* const* in, const double* W,
             std::int64_t ldw, std::int64_t J, double* out, std::int64_t ostride = 0,
             std::int64_t slices = 1, std::int64_t slice_out = 0, std::int64_t in_offset = 0) {
  if (J <= 0 || slices <= 0) return;
  compute::BlockProduct b;
  b.rows = s.N4;
  b.K = K;
  b.in = in;
  b.W = W;
  b.ldw = ldw;
  b.J = J;
  b.out = out;
  b.ostride = ostride == 0 ? s.N4 : ostride;
  b.slices = slices;
  b.slice_out = slice_out;
  b.in_offset = in_offset;
  s.product(b);
}

// Columns [lo, hi) of an item restricted to its block [j0, j1).
struct Range {
  std::int64_t lo, hi;
};
inline Range clip(std::int64_t lo, std::int64_t hi, std::int64_t j0, std::int64_t j1) {
  return {std::max(lo, j0), std::min(hi, j1)};
}

const std::int64_t* rank(const StepData& s, int k) {
  return s.tuples->rank[k].get();
}
const std::int64_t* canon(const StepData& s, int k) {
  return s.tuples->canon[k].data();
}
const std::int32_t* digits(const StepData& s, int k) {
  return s.tuples->digits[k].data();
}

// ---- phase 1: contractions of the previous state with one transition factor ----

// H1(j) = sum_a x(a,j) f1(a).
void order_one(const StepData& s, Scratch& w, std::int64_t, std::int64_t j0, std::int64_t j1) {
  for (std::int64_t a = 0; a < s.n; ++a)
    w.in[a] = rowv(s.F[1], s.N4, a);
  product(s, s.n, w.in.data(), s.x + j0 * s.n, s.n, j1 - j0, s.H[1] + j0 * s.N4);
}

// LINk(q) = sum_a Gk(a,q) f1(a), k = 2, 3.
template <int k>
void linear_term(const StepData& s, Scratch& w, std::int64_t, std::int64_t j0, std::int64_t j1) {
  const double* G = k == 2 ? s.G2 : s.G3;
  double* out = k == 2 ? s.LIN2 : s.LIN3;
  for (std::int64_t a = 0; a < s.n; ++a)
    w.in[a] = rowv(s.F[1], s.N4, a);
  product(s, s.n, w.in.data(), G + j0 * s.n, s.n, j1 - j0, out + j0 * s.N4);
}

// D1(l | b) at (b + n*l): sum_a x(a,l) f2(a,b); item b.
void d1(const StepData& s, Scratch& w, std::int64_t b, std::int64_t j0, std::int64_t j1) {
  const std::int64_t n = s.n;
  for (std::int64_t a = 0; a < n; ++a)
    w.in[a] = rowv(s.F[2], s.N4, rank(s, 2)[a + n * b]);
  product(s, n, w.in.data(), s.x + j0 * n, n, j1 - j0, s.D1 + (b + n * j0) * s.N4, n * s.N4);
}

// B1(i | q) at (i + n*q), q a sorted pair: sum_a x(a,i) f3(a, q); item q.
void b1(const StepData& s, Scratch& w, std::int64_t q, std::int64_t j0, std::int64_t j1) {
  const std::int64_t n = s.n;
  const std::int64_t tail = n * canon(s, 2)[q];
  for (std::int64_t a = 0; a < n; ++a)
    w.in[a] = rowv(s.F[3], s.N4, rank(s, 3)[a + tail]);
  product(s, n, w.in.data(), s.x + j0 * n, n, j1 - j0, s.B1 + (j0 + n * q) * s.N4);
}

// P1(q | b) at (b + n*q): sum_a G2(a,q) f2(a,b); item b, columns q.
void p1_term(const StepData& s, Scratch& w, std::int64_t b, std::int64_t j0, std::int64_t j1) {
  const std::int64_t n = s.n;
  for (std::int64_t a = 0; a < n; ++a)
    w.in[a] = rowv(s.F[2], s.N4, rank(s, 2)[a + n * b]);
  product(s, n, w.in.data(), s.G2 + j0 * n, n, j1 - j0, s.P1 + (b + n * j0) * s.N4, n * s.N4);
}

// ---- phase 2: second factors ----

// H2(i <= j) = sum_b x(b,j) D1(i | b); item i, columns j >= i.
void order_two_quadratic(const StepData& s, Scratch& w, std::int64_t i, std::int64_t j0,
                         std::int64_t j1) {
  const std::int64_t n = s.n;
  const Range c = clip(i, n, j0, j1);
  if (c.lo >= c.hi) return;
  for (std::int64_t b = 0; b < n; ++b)
    w.in[b] = rowv(s.D1, s.N4, b + n * i);
  product(s, n, w.in.data(), s.x + c.lo * n, n, c.hi - c.lo,
          s.H[2] + rank(s, 2)[i + n * c.lo] * s.N4);
}

// R(k | q) at (q + P2*k): sum_b G2(b,q) D1(k | b) = f2[x_k, G2_q]; item k, columns q.
void r_term(const StepData& s, Scratch& w, std::int64_t k, std::int64_t j0, std::int64_t j1) {
  const std::int64_t n = s.n;
  for (std::int64_t b = 0; b < n; ++b)
    w.in[b] = rowv(s.D1, s.N4, b + n * k);
  product(s, n, w.in.data(), s.G2 + j0 * n, n, j1 - j0, s.R + (j0 + s.P2 * k) * s.N4);
}

// B2(i <= j | c) at (c + n*pair(i,j)): sum_b x(b,j) B1(i | b,c); item i, columns j >= i, every
// c at once as slices with the same weights.
void b2(const StepData& s, Scratch& w, std::int64_t i, std::int64_t j0, std::int64_t j1) {
  const std::int64_t n = s.n;
  const Range r = clip(i, n, j0, j1);
  if (r.lo >= r.hi) return;
  const double** in = w.in.data();
  for (std::int64_t c = 0; c < n; ++c)
    for (std::int64_t b = 0; b < n; ++b)
      in[c * n + b] = rowv(s.B1, s.N4, i + n * rank(s, 2)[b + n * c]);
  product(s, n, in, s.x + r.lo * n, n, r.hi - r.lo, s.B2 + n * rank(s, 2)[i + n * r.lo] * s.N4,
          n * s.N4, n, s.N4);
}

// ---- phase 3: third factors ----

// H3(i <= j <= k) = sum_c x(c,k) B2(i,j | c) = f3[x_i, x_j, x_k]; item pair (i,j), k >= j.
void order_three_cubic(const StepData& s, Scratch& w, std::int64_t q, std::int64_t j0,
                       std::int64_t j1) {
  const std::int64_t n = s.n;
  const std::int64_t i = digits(s, 2)[2 * q], j = digits(s, 2)[2 * q + 1];
  const Range r = clip(j, n, j0, j1);
  if (r.lo >= r.hi) return;
  for (std::int64_t c = 0; c < n; ++c)
    w.in[c] = rowv(s.B2, s.N4, c + n * q);
  product(s, n, w.in.data(), s.x + r.lo * n, n, r.hi - r.lo,
          s.H[3] + rank(s, 3)[i + n * j + n * n * r.lo] * s.N4);
}

// ---- phase 2, continued: the quartic chain, every factor of f4[x, x, x, x] ----

// The row vectors the quartic chain reads, gathered once per step, each relative to the start
// of its slab: a1 (P3 slices of n) in the previous state for A1, a2 (P2 slices of n) in the A1
// slab, a3 (n slices of n) in A2s, h4 (n) in A3s.
struct QuarticInputs {
  const double **a1, **a2, **a3, **h4;
};

// The quartic term f4[x_i, x_j, x_k, x_l] for first index i, from the slab A1(i | q) at
// A13 + a1_offset + q*N4, q a sorted triple, through slabs that stay in cache:
//   A2(i <= j | q) at A2s(j + n*q), q a sorted pair (c, d): sum_b x(b,j) A1(i | b,c,d);
//   for each j >= i: A3(i,j,k | d) at A3s(k + n*d), k >= j: sum_c x(c,k) A2(i,j | c,d);
//   H4(i,j,k,l), l >= k: sum_d x(d,l) A3(i,j,k | d).
// A2 runs every pair q at once and A3 every d at once, as slices with the same weights.
void quartic_chain(const StepData& s, const QuarticInputs& g, std::int64_t i,
                   std::int64_t a1_offset) {
  const std::int64_t n = s.n, N4 = s.N4;
  const std::int64_t* r4 = rank(s, 4);
  product(s, n, g.a2, s.x + i * n, n, n - i, s.A2s + i * N4, N4, s.P2, n * N4, a1_offset);
  for (std::int64_t j = i; j < n; ++j) {
    product(s, n, g.a3, s.x + j * n, n, n - j, s.A3s + j * N4, N4, n, n * N4, j * N4);
    for (std::int64_t k = j; k < n; ++k)
      product(s, n, g.h4, s.x + k * n, n, n - k,
              s.H[4] + r4[i + n * j + n * n * k + n * n * n * k] * N4, N4, 1, 0, k * N4);
  }
}

// One item: the first indices in groups of kFirstIndices. A1(i | q) = sum_a x(a,i) f4(a, q) is
// formed for a group (the triples q as slices with the same weights, the group's indices i as
// columns), then each i runs the chain.
void order_four_quartic(const StepData& s, Scratch& w, std::int64_t, std::int64_t, std::int64_t) {
  const std::int64_t n = s.n, N4 = s.N4, P2 = s.P2, P3 = s.P3;
  const std::int64_t* r2 = rank(s, 2);
  const std::int64_t* r3 = rank(s, 3);
  const std::int64_t* r4 = rank(s, 4);
  QuarticInputs g;
  g.a1 = w.in.data();
  g.a2 = g.a1 + P3 * n;
  g.a3 = g.a2 + P2 * n;
  g.h4 = g.a3 + n * n;
  for (std::int64_t q = 0; q < P3; ++q) {
    const std::int64_t tail = n * canon(s, 3)[q];
    for (std::int64_t a = 0; a < n; ++a)
      g.a1[q * n + a] = rowv(s.F[4], N4, r4[a + tail]);
  }
  for (std::int64_t q = 0; q < P2; ++q) {
    const std::int64_t tail = n * canon(s, 2)[q];
    for (std::int64_t b = 0; b < n; ++b)
      g.a2[q * n + b] = rowv(s.A13, N4, r3[b + tail]);
  }
  for (std::int64_t d = 0; d < n; ++d)
    for (std::int64_t c = 0; c < n; ++c)
      g.a3[d * n + c] = rowv(s.A2s, N4, n * r2[c + n * d]);
  for (std::int64_t d = 0; d < n; ++d)
    g.h4[d] = rowv(s.A3s, N4, n * d);
  for (std::int64_t i0 = 0; i0 < n; i0 += kFirstIndices) {
    const std::int64_t i1 = std::min(n, i0 + kFirstIndices);
    product(s, n, g.a1, s.x + i0 * n, n, i1 - i0, s.A13, P3 * N4, P3, N4);
    for (std::int64_t i = i0; i < i1; ++i)
      quartic_chain(s, g, i, P3 * (i - i0) * N4);
  }
}

// ---- phase 4: the sums of orders two and three ----

// H2(q) = f2[x, x] + f1[G2].
void order_two_sum(const StepData& s, Scratch&, std::int64_t o, std::int64_t, std::int64_t) {
  const std::int64_t end = std::min(s.P2, (o + 1) * kTuplesPerItem);
  for (std::int64_t q = o * kTuplesPerItem; q < end; ++q) {
    double* h = s.H[2] + q * s.N4;
    const double* lin = s.LIN2 + q * s.N4;
    for (std::int64_t t = 0; t < s.N4; ++t)
      h[t] = h[t] + lin[t];
  }
}

// H3(i,j,k) = (((f3[x,x,x] + R(k | ij)) + R(j | ik)) + R(i | jk)) + f1[G3].
void order_three_sum(const StepData& s, Scratch&, std::int64_t o, std::int64_t, std::int64_t) {
  const std::int64_t n = s.n, N4 = s.N4, P2 = s.P2;
  const std::int64_t* r2 = rank(s, 2);
  const std::int64_t end = std::min(s.P3, (o + 1) * kTuplesPerItem);
  for (std::int64_t q = o * kTuplesPerItem; q < end; ++q) {
    const std::int32_t* d = digits(s, 3) + 3 * q;
    const std::int64_t i = d[0], j = d[1], k = d[2];
    const double* rk = s.R + (r2[i + n * j] + P2 * k) * N4;
    const double* rj = s.R + (r2[i + n * k] + P2 * j) * N4;
    const double* ri = s.R + (r2[j + n * k] + P2 * i) * N4;
    const double* lin = s.LIN3 + q * N4;
    double* h = s.H[3] + q * N4;
    for (std::int64_t t = 0; t < N4; ++t)
      h[t] = (((h[t] + rk[t]) + rj[t]) + ri[t]) + lin[t];
  }
}

// ---- phase 5: the sum of order four ----

// H4(i,j,k,l) = f4[x,x,x,x]
//   + C(kl|ij) + C(jl|ik) + C(jk|il) + C(il|jk) + C(ik|jl) + C(ij|kl)
//   + Q(ij,kl) + Q(ik,jl) + Q(il,jk)
//   + E(l|ijk) + E(k|ijl) + E(j|ikl) + E(i|jkl)
//   + f1[G4], added left to right, each term formed from +0 with its index ascending:
//   C(qa | qb) = sum_c G2(c,qb) B2(qa | c) = f3[x, x, G2_qb],
//   Q(q1 <= q2) = sum_b G2(b,q2) P1(q1 | b) = f2[G2_q1, G2_q2],
//   E(l | q) = sum_b G3(b,q) D1(l | b) = f2[x_l, G3_q],
//   f1[G4_q] = sum_a G4(a,q) f1(a).
// Item: a first index i and its tuples (i, j, k, l), which have consecutive ranks. Every term
// they need is formed first by block products over runs of consecutive sorted columns, into
// s.TERMS, then the sums read them. With m = n - i, p0 the rank of the pair (i,i) (pairs at
// ranks >= p0 have both indices >= i, Pm = P2 - p0 of them), t0 that of the triple (i,i,i) (the
// Pm triples from t0 begin with i) and u0 that of (i,i,i,i):
//   CB[(qa - p0)*m + (x - i)]  = C(qa | (i,x)),  qa >= p0       (the first three C terms)
//   CA[(x - i)*Pm + (qb - p0)] = C((i,x) | qb),  qb >= p0       (the last three)
//   QA[(q1 - p0)*Pm + (q2 - p0)] = Q(q1, q2),    q1 = (i,x) <= q2 (the smaller pair of every Q
//                                                term begins with i)
//   EA[(s - i - 1)*Pm + (q - t0)] = E(s | q),    s > i, q begins with i
//   EB[q - t0] = E(i | q),                       q >= t0
//   FG[q - u0] = f1[G4_q],                       q >= u0 begins with i
struct FirstIndexTerms {
  std::int64_t i, m, p0, Pm, t0, u0;
  double *CB, *CA, *QA, *EA, *EB, *FG;
};

FirstIndexTerms first_index_terms(const StepData& s, std::int64_t i) {
  const std::int64_t n = s.n, N4 = s.N4;
  FirstIndexTerms f;
  f.i = i;
  f.m = n - i;
  f.p0 = rank(s, 2)[i + n * i];
  f.Pm = s.P2 - f.p0;
  f.t0 = rank(s, 3)[i + n * i + n * n * i];
  f.u0 = rank(s, 4)[i + n * i + n * n * i + n * n * n * i];
  f.CB = s.TERMS;
  f.CA = f.CB + f.Pm * f.m * N4;
  f.QA = f.CA + f.m * f.Pm * N4;
  f.EA = f.QA + f.m * f.Pm * N4;
  f.EB = f.EA + (f.m - 1) * f.Pm * N4;
  f.FG = f.EB + (s.P3 - f.t0) * N4;
  return f;
}

void form_first_index_terms(const StepData& s, Scratch& w, const FirstIndexTerms& f) {
  const std::int64_t n = s.n, N4 = s.N4, i = f.i, m = f.m, p0 = f.p0, Pm = f.Pm;
  // Every pair qa >= p0 at once, as slices with the same weights G2(., (i,x)).
  const double** in = w.in.data();
  for (std::int64_t qa = p0; qa < s.P2; ++qa)
    for (std::int64_t a = 0; a < n; ++a)
      in[(qa - p0) * n + a] = s.B2 + (n * qa + a) * N4;
  product(s, n, in, s.G2 + p0 * n, n, m, f.CB, N4, Pm, m * N4);
  auto contiguous = [&](const double* first) {
    for (std::int64_t a = 0; a < n; ++a)
      in[a] = first + a * N4;
    return in;
  };
  for (std::int64_t x = 0; x < m; ++x) {
    const std::int64_t q = p0 + x;  // the pair (i, i + x)
    product(s, n, contiguous(s.B2 + n * q * N4), s.G2 + p0 * n, n, Pm, f.CA + x * Pm * N4);
    product(s, n, contiguous(s.P1 + n * q * N4), s.G2 + q * n, n, s.P2 - q,
            f.QA + (x * Pm + x) * N4);
  }
  for (std::int64_t e = i + 1; e < n; ++e)
    product(s, n, contiguous(s.D1 + n * e * N4), s.G3 + f.t0 * n, n, Pm,
            f.EA + (e - i - 1) * Pm * N4);
  product(s, n, contiguous(s.D1 + n * i * N4), s.G3 + f.t0 * n, n, s.P3 - f.t0, f.EB);
  product(s, n, contiguous(s.F[1]), s.G4 + f.u0 * n, n, s.P3 - f.t0, f.FG);
}

void order_four_sum(const StepData& s, Scratch& w, std::int64_t i, std::int64_t, std::int64_t) {
  const std::int64_t n = s.n, N4 = s.N4;
  const std::int64_t* r2 = rank(s, 2);
  const std::int64_t* r3 = rank(s, 3);
  const FirstIndexTerms f = first_index_terms(s, i);
  form_first_index_terms(s, w, f);
  const std::int64_t m = f.m, p0 = f.p0, Pm = f.Pm, t0 = f.t0;
  auto CB = [&](std::int64_t qa, std::int64_t x) { return f.CB + ((qa - p0) * m + x - i) * N4; };
  auto CA = [&](std::int64_t x, std::int64_t qb) { return f.CA + ((x - i) * Pm + qb - p0) * N4; };
  auto Q = [&](std::int64_t qa, std::int64_t qb) {
    const std::int64_t q1 = std::min(qa, qb), q2 = std::max(qa, qb);
    return f.QA + ((q1 - p0) * Pm + q2 - p0) * N4;
  };
  auto E = [&](std::int64_t e, std::int64_t q) {
    return e == i ? f.EB + (q - t0) * N4 : f.EA + ((e - i - 1) * Pm + q - t0) * N4;
  };
  // Per pair (j, k), the tuples l = k..n-1 in one call: their sums run interleaved.
  compute::TermSums t;
  t.rows = N4;
  t.T = 14;
  t.x = w.in.data();
  t.hstride = N4;
  std::int64_t q4 = f.u0;
  for (std::int64_t j = i; j < n; ++j)
    for (std::int64_t k = j; k < n; ++k) {
      const std::int64_t ij = r2[i + n * j], ik = r2[i + n * k], jk = r2[j + n * k];
      const std::int64_t ijk = r3[i + n * j + n * n * k];
      const double** terms = w.in.data();
      for (std::int64_t l = k; l < n; ++l, terms += 14) {
        const std::int64_t il = r2[i + n * l], jl = r2[j + n * l], kl = r2[k + n * l];
        terms[0] = CB(kl, j);
        terms[1] = CB(jl, k);
        terms[2] = CB(jk, l);
        terms[3] = CA(l, jk);
        terms[4] = CA(k, jl);
        terms[5] = CA(j, kl);
        terms[6] = Q(ij, kl);
        terms[7] = Q(ik, jl);
        terms[8] = Q(il, jk);
        terms[9] = E(l, ijk);
        terms[10] = E(k, r3[i + n * j + n * n * l]);
        terms[11] = E(j, r3[i + n * k + n * n * l]);
        terms[12] = E(i, r3[j + n * k + n * n * l]);
        terms[13] = f.FG + (q4 + l - k - f.u0) * N4;
      }
      t.h = s.H[4] + q4 * N4;
      t.count = n - k;
      s.sums(t);
      q4 += n - k;
    }
}

std::int64_t chunks(std::int64_t count, std::int64_t per) {
  return (count + per - 1) / per;
}

}  // namespace

// The terms of first index i = 0, the most of any.
std::int64_t sum_terms_rows(std::int64_t n, std::int64_t P2, std::int64_t P3) {
  return P2 * n + n * P2 + n * P2 + (n - 1) * P2 + P3 + P3;
}

// The quartic chain's gathers, the most of any job (the order-four sum's slices need P2*n, its
// term sums 14*n, the slices of B2 n*n).
std::int64_t scratch_pointers(std::int64_t n, std::int64_t P2, std::int64_t P3, int order) {
  if (order >= 4) return std::max(P3 + P2 + n + 1, std::int64_t{14}) * n;
  return order == 3 ? n * n : n;
}

namespace {

// A work item of a routine: outer index o and the column range [j0, j1) of its block product.
using ItemFn = void(const StepData& s, Scratch& w, std::int64_t o, std::int64_t j0,
                    std::int64_t j1);

// Every item of one routine: outer indices o < outer, and for each its columns in blocks of
// kColumnBlock.
void run_all(ItemFn* run, std::int64_t outer, std::int64_t cols, const StepData& s, Scratch& w) {
  for (std::int64_t o = 0; o < outer; ++o)
    for (std::int64_t j0 = 0; j0 < cols; j0 += kColumnBlock)
      run(s, w, o, j0, std::min(cols, j0 + kColumnBlock));
}

}  // namespace

bool run_step(const StepData& s, Scratch& w, int order, NextPhaseFn* next_phase, void* context) {
  const std::int64_t n = s.n, P2 = s.P2, P3 = s.P3;
  // Phase 1: contractions of the previous state with one transition factor.
  if (!next_phase(context)) return false;
  if (order >= 4) run_all(p1_term, n, P2, s, w);
  if (order >= 3) {
    run_all(b1, P2, n, s, w);
    run_all(linear_term<3>, 1, P3, s, w);
  }
  if (order >= 2) {
    run_all(d1, n, n, s, w);
    run_all(linear_term<2>, 1, P2, s, w);
  }
  run_all(order_one, 1, n, s, w);
  if (order == 1) return true;
  // Phase 2: second factors, and the quartic chain.
  if (!next_phase(context)) return false;
  if (order >= 4) run_all(order_four_quartic, 1, 1, s, w);
  if (order >= 3) {
    run_all(r_term, n, P2, s, w);
    run_all(b2, n, n, s, w);
  }
  run_all(order_two_quadratic, n, n, s, w);
  // Phase 3: third factors.
  if (order >= 3) {
    if (!next_phase(context)) return false;
    run_all(order_three_cubic, P2, n, s, w);
  }
  // Phase 4: the sums of orders two and three.
  if (!next_phase(context)) return false;
  if (order >= 3) run_all(order_three_sum, chunks(P3, kTuplesPerItem), 1, s, w);
  run_all(order_two_sum, chunks(P2, kTuplesPerItem), 1, s, w);
  // Phase 5: the sum of order four.
  if (order >= 4) {
    if (!next_phase(context)) return false;
    run_all(order_four_sum, n, 1, s, w);
  }
  return true;
}

}  // namespace varnholt::fast

// varnholt_moments' computation: the exact mean and covariance (or variance) of the order-k
// Taylor polynomial p(eps) of every row and slot of D for eps ~ N(0, Sigma).
//
// With Sigma = L L' (L [N5, m]) and eps = L z, z ~ N(0, I_m), the symmetric part S_j of every Dj
// is contracted with L on each of its indices, one index at a time:
//   E_j[b1..bj] = sum over a of S_j[a1..aj] L[a1, b1] ... L[aj, bj],
// so that p = sum_j (1/j!) <E_j, z^j>. As z^j = sum_q j! / ((j-2q)! q! 2^q) Sym(He_{j-2q}(z) I^q),
// in the Hermite basis of z p = sum_i (1/i!) <A_i, He_i(z)> with
//   A_i = sum over q >= 0, i + 2q <= k, of tr^q E_{i+2q} / (2^q q!)
// (tr contracting two indices; at order four A_0 = tr E_2 / 2 + tr tr E_4 / 8, A_1 = E_1 +
// tr E_3 / 2, A_2 = E_2 + tr E_4 / 2, A_3 = E_3, A_4 = E_4). As E[<A, He_j><B, He_l>] = j! <A, B>
// for j = l and 0 otherwise, mean = A_0 and covariance(r, s) = sum_i <A_i^r, A_i^s> / i!, each
// inner product a sum over sorted tuples weighted by arrangements. No moment of z of order
// above k is ever formed: the order-2k products of the covariance are the Hermite inner products.
#pragma once

#include <cstdint>

#include "engine/derivative_arrays.hpp"
#include "engine/gaussian_factor.hpp"
#include "varnholt/answers.hpp"

namespace varnholt::engine {

struct MomentsPlan {
  DerivativeArrays d;
  GaussianFactor factor;
  MomentOutput output = MomentOutput::covariance;
  CallContext context;  // the set and threads that run, the interrupt poll
  int members = 1;  // threads of the contractions, within their workspace bound
  std::int64_t mean_dims[2] = {};
  int spread_ndims = 2;
  std::int64_t spread_dims[3] = {};
  std::int64_t mean_count = 0, spread_count = 0;
};

// Checks the call, factors Sigma and checks that the results and the workspace fit in memory;
// throws Error (varnholt:moments:...) before any buffer but the factor's is allocated.
MomentsPlan plan_moments(const ArrayView* D, int count, const ArrayView& Sigma,
                         const MomentsOptions& options, Notation n = Notation::octave);

// Fills mean [N4, slots] and spread (covariance [N4, N4, slots] or variance [N4, slots]). Every
// sum runs in a fixed order (the contractions' over their index ascending, the inner products'
// over the sorted tuples of orders 1..k in turn), whatever the thread count; each covariance
// matrix is exactly symmetric and its diagonal has the bits of the variances.
void run_moments(const MomentsPlan& plan, double* mean, double* spread);

}  // namespace varnholt::engine

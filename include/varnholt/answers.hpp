// Answers from propagated derivative arrays: the Taylor polynomial of every row and slot at many
// displacements, and the exact mean and covariance of that polynomial when the displacement is
// Gaussian.
//
//   D = {D1, ..., Dk} (k <= kMaxOrder) as propagate() returns them: D1 [N4, slots, N5], and for
//   j >= 2 Dj full [N4, slots, N5, ..., N5] or [N4, slots, N5^j], or packed
//   [N4, slots, C(N5+j-1, j)], each read in the layout its shape shows. N4, slots and N5 are the
//   extents of D1.
// The order-k polynomial of row t and slot v, without its constant term, is
//   p(h) = sum_j (1/j!) sum over every ordered tuple Dj[t, v, i1..ij] h_i1 ... h_ij;
// a packed column stands for all arrangements of its sorted tuple, and a full array enters
// through its symmetric part (the mean of the arrangements of each sorted tuple, the value itself
// where they are all equal), which gives the same polynomial.
//
// Every sum is formed in a fixed order, so the results have the same bits on every run and for
// every thread count. A call that does not fit together throws Error (identifiers
// varnholt:taylor:... and varnholt:moments:...) before any output or workspace is allocated, and
// so does one whose results and workspace together pass the memory and swap available
// (...:outOfMemory); memory that runs out all the same throws std::bad_alloc, and an installed
// interrupt poll may throw.
#pragma once

#include <cstdint>
#include <vector>

#include "varnholt/propagate.hpp"

namespace varnholt {

// A column-major result: its elements and its extents.
struct AnswerArray {
  std::vector<double> data;
  std::vector<std::int64_t> dims;
};

struct TaylorOptions {
  const ArrayView* value = nullptr;  // f0 [N4, slots] or [N4, 1], added to every point; or none
  int order = 0;                     // highest order summed; 0: every array of D
  int threads = 0;                   // below 1: chosen from the size of the call
  bool check_symmetry = true;        // refuse full Dj (j >= 2) not symmetric in their trailing
                                     // indices (varnholt:taylor:notSymmetric)
};

// Y [N4, slots, P]: Y(t, v, p) = f0(t, v) + p_tv(H(:, p)) for H [N5, P].
VARNHOLT_API AnswerArray taylor(const std::vector<ArrayView>& D, const ArrayView& H,
                                const TaylorOptions& options = {});

enum class MomentOutput { covariance, variance };

struct MomentsOptions {
  int order = 0;  // highest order of the polynomial; 0: every array of D
  MomentOutput output = MomentOutput::covariance;
  int threads = 0;
  bool check_symmetry = true;  // as TaylorOptions' (varnholt:moments:notSymmetric)
};

struct MomentsResult {
  AnswerArray mean;    // [N4, slots]: E p_tv(eps)
  AnswerArray spread;  // covariance [N4, N4, slots] across the rows of each slot, or variance
                       // [N4, slots]
};

// For eps ~ N(0, Sigma), Sigma [N5, N5] symmetric positive semidefinite (rank deficient allowed).
VARNHOLT_API MomentsResult moments(const std::vector<ArrayView>& D, const ArrayView& Sigma,
                                   const MomentsOptions& options = {});

}  // namespace varnholt

// The legacy kernel in its plain form: every chain-rule term of every output element evaluated as
// written, nothing shared between elements. It is the reference model that the fast kernel in
// kernel_legacy/ is compared with bit for bit; MOMENTKERNEL here has the library kernel's contract.
//
// Extents, per-row state and transition of one call, and the chain-rule terms that every stage is
// built from.
//
// Index conventions (zero-based here, one-based in the call contract): a trailing run (i1..ik) is
// flattened as i1 + i2*N5 + i3*N5^2 + ..., i1 fastest. Output element OUTk(t, v, flat) lies at
// t + v*N4 + flat*N4*slots; input element INk(t, flat) at t + flat*N4; ROWSTATEk(flat) at flat.
#pragma once

#include <cstdint>
#include <memory>

#include "varnholt/moment_kernel.hpp"

namespace varnholt::reference::legacy {

// Same contract and results as varnholt::legacy::MOMENTKERNEL, at about N5^8 per row and step.
MomentKernelFn MOMENTKERNEL;

struct Extents {
  std::int64_t N4 = 0;                    // rows
  std::int64_t N5 = 0;                    // variables
  std::int64_t slots = 0;                 // N1 + N2, the second output dimension
  std::int64_t pow[5] = {1, 0, 0, 0, 0};  // N5^0 .. N5^4

  // Offset of OUTk(t, v, flat).
  std::int64_t out_offset(std::int64_t t, std::int64_t v, std::int64_t flat) const {
    return t + v * N4 + flat * N4 * slots;
  }
};

// Extents with every negative value counted as zero.
Extents make_extents(std::int64_t N1, std::int64_t N2, std::int64_t N4, std::int64_t N5);

// The derivative arrays of orders one to four of the current row's function, N5^k entries each.
struct RowState {
  std::unique_ptr<double[]> ROWSTATE1, ROWSTATE2, ROWSTATE3, ROWSTATE4;
};

// Uninitialised; throws std::bad_alloc when the memory is not there.
RowState allocate_row_state(const Extents& e);

// Transition derivative arrays: IN5 [N5, N5], IN6 [N5, N5^2], IN7 [N5, N5^3], IN8 [N5, N5^4].
// Every factor of a chain-rule term is one column of them: the N5 contiguous entries (a, ...) for
// fixed trailing indices.
struct Transition {
  const double* IN5;
  const double* IN6;
  const double* IN7;
  const double* IN8;
  std::int64_t N5;

  const double* col5(std::int64_t j) const { return IN5 + j * N5; }
  const double* col6(std::int64_t j, std::int64_t k) const { return IN6 + (j + k * N5) * N5; }
  const double* col7(std::int64_t j, std::int64_t k, std::int64_t l) const {
    return IN7 + (j + (k + l * N5) * N5) * N5;
  }
  const double* col8(std::int64_t j, std::int64_t k, std::int64_t l, std::int64_t m) const {
    return IN8 + (j + (k + (l + m * N5) * N5) * N5) * N5;
  }
};

// One chain-rule term: the state of order equal to the number of groups, one summation index per
// group (a for the first group, b for the second, ...), each group's factor f1..f4 a transition
// column. Every sum runs upwards from zero; the nesting fixes the rounding:
//   one_group    sum_a S1(a)*f1(a)
//   two_groups   sum_a (sum_b f2(b)*S2(a,b)) * f1(a)
//   three_groups sum_c (sum_a (sum_b f2(b)*S3(a,b,c)) * f1(a)) * f3(c)
//   four_groups  one running sum over (c, d), c outer, d inner, of
//                ((sum_a (sum_b f2(b)*S4(a,b,c,d)) * f1(a)) * f3(c)) * f4(d)
inline double one_group(std::int64_t N5, const double* S1, const double* f1) {
  double sum = 0.0;
  for (std::int64_t a = 0; a < N5; ++a)
    sum = sum + S1[a] * f1[a];
  return sum;
}

// sum_a (sum_b f2(b)*S(a,b)) * f1(a), where S(a,b) = S[a + b*N5].
inline double two_groups(std::int64_t N5, const double* S, const double* f1, const double* f2) {
  double outer = 0.0;
  for (std::int64_t a = 0; a < N5; ++a) {
    double inner = 0.0;
    for (std::int64_t b = 0; b < N5; ++b)
      inner = inner + f2[b] * S[a + b * N5];
    outer = outer + inner * f1[a];
  }
  return outer;
}

inline double three_groups(std::int64_t N5, const double* S3, const double* f1, const double* f2,
                           const double* f3) {
  const std::int64_t N5sq = N5 * N5;
  double sum = 0.0;
  for (std::int64_t c = 0; c < N5; ++c)
    sum = sum + two_groups(N5, S3 + c * N5sq, f1, f2) * f3[c];
  return sum;
}

inline double four_groups(std::int64_t N5, const double* S4, const double* f1, const double* f2,
                          const double* f3, const double* f4) {
  const std::int64_t N5sq = N5 * N5;
  double sum = 0.0;
  for (std::int64_t c = 0; c < N5; ++c)
    for (std::int64_t d = 0; d < N5; ++d)
      sum = sum + (two_groups(N5, S4 + (c + d * N5) * N5sq, f1, f2) * f3[c]) * f4[d];
  return sum;
}

// The stages of one step for row t and slot v: each reads only the row state and the transition
// and writes OUTk(t, v, every trailing tuple).
void order_one_stage(const Extents& e, std::int64_t t, std::int64_t v, const RowState& s,
                     const Transition& g, double* OUT1);
void order_two_stage(const Extents& e, std::int64_t t, std::int64_t v, const RowState& s,
                     const Transition& g, double* OUT2);
void order_three_stage(const Extents& e, std::int64_t t, std::int64_t v, const RowState& s,
                       const Transition& g, double* OUT3);
void order_four_stage(const Extents& e, std::int64_t t, std::int64_t v, const RowState& s,
                      const Transition& g, double* OUT4);

}  // namespace varnholt::reference::legacy

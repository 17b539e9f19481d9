// One step of the fast kernel as phases of independent work items.
//
// Packed storage: an order-k array of the state keeps one row vector per sorted tuple,
// element (t, r) at t + r*N4 for the tuple of rank r (tuples.hpp). Transitions are packed the same
// way by column: G2[a + n*r] = IN6(a, tuple r), G3 and G4 likewise; x is IN5 as given.
//
// With f the state's map and g the transition (fk its order-k array, x, G2, G3, G4 those of g),
// the step forms, for sorted output tuples only, the chain-rule terms by one-index contractions:
//   D1(l | b)       = sum_a x(a,l) f2(a,b)              f2[x_l, .]
//   B1(i | b,c)     = sum_a x(a,i) f3(a,b,c)
//   B2(i,j | c)     = sum_b x(b,j) B1(i | b,c)
//   A1(i | b,c,d)   = sum_a x(a,i) f4(a,b,c,d)
//   A2(i,j | c,d)   = sum_b x(b,j) A1(i | b,c,d)
//   A3(i,j,k | d)   = sum_c x(c,k) A2(i,j | c,d)
//   P1(q | b)       = sum_a G2(a,q) f2(a,b)
// and from them
//   order 1: f1[x_j]
//   order 2: f2[x_i,x_j] + f1[G2_ij]
//   order 3: f3[x_i,x_j,x_k] + R(k|ij) + R(j|ik) + R(i|jk) + f1[G3_ijk],  R(k|q) = f2[x_k, G2_q]
//   order 4: f4[x,x,x,x] + the six C(pair | pair) = f3[x, x, G2], the three Q(pair, pair) =
//            f2[G2, G2], the four E(l | triple) = f2[x_l, G3], and f1[G4_ijkl]; these last
//            fourteen are each needed once, so the order-four sum forms them as it adds them.
// Every intermediate keeps its free indices sorted where it is symmetric in them; every sum is a
// block product or a term sum (block_product.hpp) with its summation index ascending.
#pragma once

#include <cstdint>
#include <vector>

#include "compute/block_product.hpp"
#include "kernel_fast/tuning.hpp"
#include "kernel_fast/tuples.hpp"

namespace varnholt::fast {

// N4 here is the number of rows of the block in work (packed arrays have that row stride); t0
// is the first row of the block among all rows.
struct StepData {
  std::int64_t N4 = 0, n = 0, t0 = 0;
  std::int64_t P2 = 0, P3 = 0, P4 = 0;  // sorted pairs, triples, quadruples
  const Tuples* tuples = nullptr;
  compute::BlockProductFn* product = nullptr;
  compute::TermSumsFn* sums = nullptr;
  const double* x = nullptr;                                 // IN5 [n, n]
  const double *G2 = nullptr, *G3 = nullptr, *G4 = nullptr;  // packed IN6..IN8
  const double* F[kMaxOrder + 1] = {};  // state of the previous step, packed, F[1]..F[4]
  double* H[kMaxOrder + 1] = {};        // state of this step, packed
  // Intermediates of one step, packed as described above.
  double *LIN2 = nullptr, *LIN3 = nullptr;  // f1[G2], f1[G3]
  double *D1 = nullptr, *B1 = nullptr, *B2 = nullptr, *A13 = nullptr;
  double *A2s = nullptr, *A3s = nullptr;  // slabs of A2 for one i and of A3 for one pair
  double *R = nullptr, *P1 = nullptr;
  double* TERMS = nullptr;  // the order-four terms of one first index, sum_terms_rows row vectors
};

// Per-thread scratch: the row-vector pointers of block products, scratch_pointers of them.
struct Scratch {
  std::vector<const double*> in;
};

// Row vectors of StepData::TERMS for n variables, P2 sorted pairs and P3 sorted triples.
std::int64_t sum_terms_rows(std::int64_t n, std::int64_t P2, std::int64_t P3);
// Row-vector pointers of Scratch::in for steps up to the given order.
std::int64_t scratch_pointers(std::int64_t n, std::int64_t P2, std::int64_t P3, int order);

// One step of a block up to the given order: the phases one after another, each a few plain
// loops over the items of its routines (an outer index and a block of columns each); every
// routine of a phase reads only results of earlier phases, and the last phases write the new
// state. next_phase(context) runs before every phase; false stops the step (run_step returns
// false). A plain function and its context, since member threads must not allocate.
using NextPhaseFn = bool(void* context);
bool run_step(const StepData& s, Scratch& w, int order, NextPhaseFn* next_phase, void* context);

}  // namespace varnholt::fast

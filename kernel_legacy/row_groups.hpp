// The legacy kernel runs its rows in groups: the rows of a group share every loop and every
// transition load, one row per vector lane, each lane performing exactly the operations the plain
// form performs for its row. This header is the plain-data contract between the frame
// (driver.cpp) and the instruction-set paths (lanes_isa.cpp, compiled once per set, and the one
// row of one_row.cpp).
//
// It holds declarations and plain structs only: the sets' sources include it, and no inline
// function may be compiled there with processor-specific flags and then shared with the portable
// code.
#pragma once

#include <cstdint>

#include "kernel_common/isa_paths.hpp"

namespace varnholt::legacy {

// Where each array of one group lies in the call's workspace, as offsets in doubles. Every entry
// of a lane array is `width` consecutive doubles, one per row of the group (lane r = row t0 + r).
// Index conventions as everywhere: zero-based, first index fastest, N = N5.
struct LaneLayout {
  int width;  // rows per group: 8 or 4 (vector lanes) or 1
  // Row state of orders one to four: S1[a], S2[a + bN], S3[a + bN + cN^2], S4[a + .. + dN^3].
  std::int64_t S1, S2, S3, S4;
  // Partial sums shared by the whole step, each from +0 in ascending order of its sum index:
  //   I2[a + kN]         = sum_b IN5(b,k) S2(a,b)
  //   Y2[a + kN + lN^2]  = sum_b IN6(b,k,l) S2(a,b)
  //   P3[a + kN + cN^2]  = sum_b IN5(b,k) S3(a,b,c)
  //   M3[j + kN + cN^2]  = sum_a P3(a,k,c) IN5(a,j)
  std::int64_t I2, Y2, P3, M3;
  // Order four, formed once per second position k:
  //   P4[a + (cN + d)N]   = sum_b IN5(b,k) S4(a,b,c,d)
  //   M4[(cN + d) + jN^2] = sum_a P4(a,c,d) IN5(a,j)
  //   Q3[a + mN + cN^2]   = sum_b IN6(b,k,m) S3(a,b,c)
  //   R3[j + mN + cN^2]   = sum_a Q3(a,m,c) IN5(a,j)
  //   Z2[a + lN + mN^2]   = sum_b IN7(b,k,l,m) S2(a,b)
  // and once per (j, k):
  //   WA[m + cN] = sum_a P3(a,k,c) IN6(a,j,m)
  //   WB[l + cN] = sum_a P3(a,l,c) IN6(a,j,k)
  // and the running total over the (l, m) plane at [l + mN], to which each term is added.
  std::int64_t P4, M4, Q3, R3, Z2, WA, WB, TOTAL;
  std::int64_t doubles;  // whole workspace
};

// One group of rows through all its steps.
struct GroupJob {
  std::int64_t N4, N5, slots;
  std::int64_t v0;  // first computed slot, zero-based
  int order;        // highest order computed, 1..4
  std::int64_t t0;  // first row of the group
  int rows;         // rows of the group that exist, 1..width; other lanes run on zeros
  const double* IN[8];
  double* OUT[4];
  double* work;  // aligned to 64 bytes, layout.doubles long
  LaneLayout layout;
  void (*poll)();  // called at coarse points; may throw to abandon the call
};

// The same computation on one row at a time (one_row.cpp); the paths of the instruction sets
// differ from it only in how lanes are formed.
void advance_row_group_single(const GroupJob& job);

// An instruction set's path: its routine, the rows of its groups, and the routine of a last group
// of at most four rows (four lanes, so that an eight-lane path computes half as many padding
// lanes).
struct LanePath {
  void (*run)(const GroupJob&);
  int width;  // 8 or 4
  void (*short_group)(const GroupJob&);
};

// <set>_lane_path(), each from lanes_isa.cpp compiled for that set.
VARNHOLT_DECLARE_PATHS(LanePath, lane_path)

}  // namespace varnholt::legacy

// Extents and strides of one kernel call, read once at entry.
//
// Index conventions (zero-based here, one-based in the call contract): a trailing run (i1..ik) is
// flattened as i1 + i2*N5 + i3*N5^2 + ..., i1 fastest. Output element OUTk(t, v, flat) lies at
// t + v*N4 + flat*N4*slots; input and state element (t, flat) at t + flat*N4.
#pragma once

#include <cstdint>

#include "kernel_common/call_frame.hpp"

namespace varnholt::current {

struct Extents {
  std::int64_t N4 = 0;                    // rows
  std::int64_t N5 = 0;                    // variables
  std::int64_t slots = 0;                 // N1 + N2, the second output dimension
  std::int64_t pow[kThirteenInputMaxOrder + 2] = {1};  // N5^0 .. N5^5

  // Offset of OUTk(0, v, flat).
  std::int64_t out_offset(std::int64_t v, std::int64_t flat) const {
    return v * N4 + flat * N4 * slots;
  }
};

Extents make_extents(const CallFrame& f);

}  // namespace varnholt::current

// A caller's array by its extents as Octave shows them: extent i (1 beyond the view's own), and
// the extent count without the trailing singletons beyond the second.
#pragma once

#include <algorithm>
#include <cstdint>

#include "varnholt/propagate.hpp"

namespace varnholt::engine {

inline std::int64_t extent(const ArrayView& a, int i) {
  return i < a.ndims ? a.dims[i] : 1;
}

inline int effective_ndims(const ArrayView& a) {
  int d = std::max(a.ndims, 2);
  while (d > 2 && a.dims[d - 1] == 1)
    --d;
  return d;
}

}  // namespace varnholt::engine

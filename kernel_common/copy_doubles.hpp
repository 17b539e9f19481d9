// The kernels' one contiguous copy.
#pragma once

#include <cstdint>
#include <cstring>

namespace varnholt {

// Copies count doubles. A count of zero copies nothing and touches neither pointer: a direct
// caller's empty buffers may be null, and memcpy is undefined on a null pointer even then.
inline void copy_doubles(double* dst, const double* src, std::int64_t count) {
  if (count > 0) std::memcpy(dst, src, sizeof(double) * static_cast<std::size_t>(count));
}

}  // namespace varnholt

/*
 * Sizes and aligns a block of doubles, allocates it and turns a null pointer into std::bad_alloc.
 */
#include "compute/buffer.hpp"

#include <new>

namespace varnholt::compute {

Buffer buffer(std::int64_t n, std::size_t huge_from) {
  const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(n > 0 ? n : 1);
  const std::size_t align = bytes >= huge_from ? system::kHugePageBytes : 64;
  // Rounded up to a multiple of align: 100 doubles, 800 bytes, become 832 at 64.
  const std::size_t rounded = (bytes + align - 1) / align * align;
  void* p = system::allocate_aligned(align, rounded);
  if (p == nullptr) throw std::bad_alloc();
  return Buffer(static_cast<double*>(p));
}

}  // namespace varnholt::compute

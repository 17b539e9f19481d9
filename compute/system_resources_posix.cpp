/*
 * Aligned memory and the processor count, over the C and C++ standard libraries.
 */
#include <cstdlib>
#include <thread>

#include "compute/system_resources.hpp"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace varnholt::compute {

void* allocate_aligned(std::size_t align, std::size_t bytes) {
  void* p = std::aligned_alloc(align, bytes);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Advice whose result is ignored: if refused, the block is still usable with ordinary pages.
  if (p != nullptr && align == kHugePageBytes) madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return p;
}

void release_aligned(void* p) { std::free(p); }

int usable_processors() {
  // hardware_concurrency returns 0 when it cannot tell; one processor is then assumed.
  const unsigned c = std::thread::hardware_concurrency();
  return c == 0 ? 1 : static_cast<int>(c);
}

}  // namespace varnholt::compute

// Uninitialised buffers of doubles freed by their owner: every element is written before it is
// read. Large buffers are aligned to 2 MiB and, on Linux, offered huge pages: first touches of a
// call's workspace otherwise cost as much as a step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "system/system_resources.hpp"

namespace varnholt::compute {

struct FreeBuffer {
  void operator()(double* p) const { system::release_aligned(p); }
};
using Buffer = std::unique_ptr<double[], FreeBuffer>;

// n doubles; from huge_from bytes on aligned to a huge page and offered huge pages. Throws
// std::bad_alloc when the memory cannot be had.
Buffer buffer(std::int64_t n, std::size_t huge_from = system::kHugePageBytes);

}  // namespace varnholt::compute

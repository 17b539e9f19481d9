/*
 * Reports what GlobalMemoryStatusEx says can still be committed, or INT64_MAX if that call fails.
 */
#include "system/available_memory.hpp"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace varnholt::system {

std::int64_t machine_memory_bytes() {
  MEMORYSTATUSEX status;
  // GlobalMemoryStatusEx fails unless the size is set beforehand, and the result would then be
  // INT64_MAX.
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return INT64_MAX;
  const unsigned long long total = status.ullAvailPageFile;  // memory and page file left
  return total > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX
                                                            : static_cast<std::int64_t>(total);
}

}  // namespace varnholt::system

// The memory a call may still have: the bound every entry checks its outputs against before it
// creates them, since it writes every byte of them.
#pragma once

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/sysinfo.h>
#endif

#include <cstdint>
#include <cstdio>

namespace varnholt::engine {

// Bytes of memory and swap available now; INT64_MAX when unknown.
inline std::int64_t machine_memory_bytes() {
#if defined(_WIN32)
  MEMORYSTATUSEX status;
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return INT64_MAX;
  const unsigned long long total = status.ullAvailPageFile;  // memory and page file left
#else
  // Memory the kernel can give without swapping (free and reclaimable) and free swap; the
  // totals where /proc is not there.
  unsigned long long available = 0, swap_free = 0, kib = 0;
  bool has_available = false;
  if (std::FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
    char line[128];
    while (std::fgets(line, sizeof line, meminfo) != nullptr) {
      if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
        available = kib * 1024;
        has_available = true;
      } else if (std::sscanf(line, "SwapFree: %llu kB", &kib) == 1) {
        swap_free = kib * 1024;
      }
    }
    std::fclose(meminfo);
  }
  struct sysinfo info;
  if (!has_available && sysinfo(&info) != 0) return INT64_MAX;
  const unsigned __int128 total =
      has_available
          ? static_cast<unsigned __int128>(available) + swap_free
          : (static_cast<unsigned __int128>(info.totalram) + info.totalswap) * info.mem_unit;
#endif
  return total > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX
                                                            : static_cast<std::int64_t>(total);
}

// Outputs of up to this many bytes are created without a look at the memory left: the look
// (a read of /proc/meminfo) would cost a tiny call more than its arithmetic.
constexpr std::int64_t kBytesCreatedUnchecked = std::int64_t{1} << 26;

inline bool fits_in_memory(__int128 bytes) {
  return bytes <= kBytesCreatedUnchecked || bytes <= machine_memory_bytes();
}

}  // namespace varnholt::engine

/*
 * Adds the kernel's available memory to free swap, or falls back to the system's totals, and caps
 * the sum at INT64_MAX.
 */
#include "system/available_memory.hpp"

#include <sys/sysinfo.h>

#include <cstdio>

namespace varnholt::system {

std::int64_t machine_memory_bytes() {
  // Memory the kernel can give without swapping (free and reclaimable) and free swap; the
  // totals where /proc is not there.
  unsigned long long available = 0, swap_free = 0, kib = 0;
  // Set only by the MemAvailable line, so a file that lacks it leads to the totals even if
  // SwapFree was read.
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
  // When has_available is set, sysinfo is not called and info stays unset, so the sum below must
  // not read it.
  if (!has_available && sysinfo(&info) != 0) return INT64_MAX;
  const unsigned __int128 total =
      has_available
          ? static_cast<unsigned __int128>(available) + swap_free
          : (static_cast<unsigned __int128>(info.totalram) + info.totalswap) * info.mem_unit;
  return total > static_cast<unsigned long long>(INT64_MAX) ? INT64_MAX
                                                            : static_cast<std::int64_t>(total);
}

}  // namespace varnholt::system

// The memory a call may still have: the bound every entry checks its outputs against before it
// creates them, since it writes every byte of them. One implementation per system:
// available_memory_posix.cpp and available_memory_windows.cpp.
#pragma once

#include <cstdint>

namespace varnholt::system {

// Bytes of memory and swap available now; INT64_MAX when unknown.
std::int64_t machine_memory_bytes();

// Outputs of up to this many bytes are created without a look at the memory left: the look
// (a read of /proc/meminfo) would cost a tiny call more than its arithmetic.
constexpr std::int64_t kBytesCreatedUnchecked = std::int64_t{1} << 26;

inline bool fits_in_memory(__int128 bytes) {
  return bytes <= kBytesCreatedUnchecked || bytes <= machine_memory_bytes();
}

}  // namespace varnholt::system

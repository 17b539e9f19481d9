// The host-free checks of the layout functions (varnholt_tuples, varnholt_pack, varnholt_unpack)
// that every host shares: the memory of the output, looked at before it is created.
#pragma once

#include "system/available_memory.hpp"
#include "engine/call_checks.hpp"

namespace varnholt::engine {

// False, with the out-of-memory error of the layout functions, for an output `what` of
// `elements` doubles that cannot fit the machine's memory and swap.
inline bool layout_output_fits(__int128 elements, const char* what, CallError& err) {
  const __int128 bytes = elements * 8;
  if (system::fits_in_memory(bytes)) return true;
  return fail(err, "varnholt:layout:outOfMemory",
                      "%s does not fit in memory: %.4g bytes, more than the %.4g bytes of memory "
                      "and swap available.",
                      what, static_cast<double>(bytes),
                      static_cast<double>(system::machine_memory_bytes()));
}

}  // namespace varnholt::engine

#include <windows.h>
#include <malloc.h>

#include "kernel_fast/system_resources.hpp"

namespace varnholt::fast {

// Blocks of this size come from the system's virtual memory directly and go back to it when
// freed, so a large call leaves no hole in the address space for the next one.
void* allocate_aligned(std::size_t align, std::size_t bytes) { return _aligned_malloc(bytes, align); }

void release_aligned(void* p) { _aligned_free(p); }

// The processors of the process's affinity mask. Its threads start in the process's processor
// group, which holds at most 64 logical processors: on a machine with more (several groups),
// the count is that group's share, and the threads stay in that group (before Windows 11 the
// system never moves a thread to another group by itself).
int usable_processors() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0)
    return 1;
  int count = 0;
  for (; process != 0; process &= process - 1)
    ++count;
  return count;
}

}  // namespace varnholt::fast

#include <windows.h>
#include <malloc.h>

#include "system/system_resources.hpp"

namespace varnholt::system {

// Blocks of this size come from the system's virtual memory directly and go back to it when
// freed, so a large call leaves no hole in the address space for the next one.
void* allocate_aligned(std::size_t align, std::size_t bytes) { return _aligned_malloc(bytes, align); }

void release_aligned(void* p) { _aligned_free(p); }

// Large pages on Windows need a privilege and an allocation of their own: none is asked for.
void advise_huge_pages(void*, std::size_t) {}

// The stores fault the pages in.
bool prefaults_pages() { return false; }
void prefault_for_writing(void*, std::size_t) {}
bool page_resident(const void*) { return false; }

// The processors of the process's affinity mask. A process starts in one processor group (at
// most 64 logical processors); up to Windows 10 its threads stay there, so on a machine with
// several groups the count is that group's share. From Windows 11 on, a process's threads may be
// spread over every group; then (threads in several groups) the system gives no mask, and every
// active processor counts.
int usable_processors() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) == 0 || process == 0) {
    const DWORD all = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return all == 0 ? 1 : static_cast<int>(all);
  }
  int count = 0;
  for (; process != 0; process &= process - 1)
    ++count;
  return count;
}

}  // namespace varnholt::system

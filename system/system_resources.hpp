// Memory and processors as the system hands them out; one implementation per system:
// system_resources_posix.cpp and system_resources_windows.cpp.
#pragma once

#include <cstddef>

namespace varnholt::system {

// Buffers of at least this many bytes are aligned to it and offered huge pages (Linux).
constexpr std::size_t kHugePageBytes = std::size_t{1} << 21;

// bytes (a multiple of align, a power of two) aligned to align; from a huge page's alignment
// on, offered huge pages where the system has them. Null when the memory cannot be had.
void* allocate_aligned(std::size_t align, std::size_t bytes);
void release_aligned(void* p);

// Offers huge pages for the whole huge pages (kHugePageBytes, aligned) inside [p, p + bytes),
// where the system has them (Linux); elsewhere nothing.
void advise_huge_pages(void* p, std::size_t bytes);

// Whether prefault_for_writing faults pages in here (Linux, from 5.14 on); elsewhere the stores
// fault them in.
bool prefaults_pages();
// Faults in the pages of [p, p + bytes) for writing, ahead of the stores: advice only, which the
// system may refuse (an older kernel, memory it cannot populate). Changes no byte.
void prefault_for_writing(void* p, std::size_t bytes);
// Whether the page at `page` (aligned to the system's page) is in memory; false where unknown.
bool page_resident(const void* page);

// The logical processors this process may run its threads on (at least one).
int usable_processors();

// usable_processors(), read once: the system call behind it costs as much as a small call.
int processor_count();

}  // namespace varnholt::system

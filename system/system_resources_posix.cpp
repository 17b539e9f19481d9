#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "system/system_resources.hpp"

#if defined(__linux__)
#include <sched.h>
#include <sys/mman.h>

#include <fstream>
#include <sstream>

#include "system/cpu_quota.hpp"
#endif

namespace varnholt::system {

void* allocate_aligned(std::size_t align, std::size_t bytes) {
  void* p = std::aligned_alloc(align, bytes);
  if (p != nullptr && align == kHugePageBytes) advise_huge_pages(p, bytes);
  return p;
}

#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
bool prefaults_pages() { return true; }
void prefault_for_writing(void* p, std::size_t bytes) { madvise(p, bytes, MADV_POPULATE_WRITE); }
#else
bool prefaults_pages() { return false; }
void prefault_for_writing(void*, std::size_t) {}
#endif

bool page_resident(const void* page) {
#if defined(__linux__)
  unsigned char resident = 0;
  return mincore(const_cast<void*>(page), 1, &resident) == 0 && (resident & 1) != 0;
#else
  (void)page;
  return false;
#endif
}

void advise_huge_pages(void* p, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t first = (begin + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  const std::uintptr_t last = (begin + bytes) / kHugePageBytes * kHugePageBytes;
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)bytes;
#endif
}

void release_aligned(void* p) { std::free(p); }

#if defined(__linux__)
namespace {

// The processors of the process's affinity mask (taskset, a batch scheduler's cpuset), in a set
// grown until it holds every processor of the system; 0 when the mask cannot be read.
int affinity_processors() {
  for (int size = 1024; size <= (1 << 20); size *= 2) {
    cpu_set_t* set = CPU_ALLOC(size);
    if (set == nullptr) return 0;
    const std::size_t bytes = CPU_ALLOC_SIZE(size);
    const int read = sched_getaffinity(0, bytes, set);
    const int count = read == 0 ? CPU_COUNT_S(bytes, set) : 0;
    CPU_FREE(set);
    if (read == 0) return count;
    if (errno != EINVAL) return 0;
  }
  return 0;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace
#endif

// The processors of the affinity mask, at most as many as a CPU quota of the process's cgroups
// allows (rounded up); elsewhere the processors of the system.
int usable_processors() {
  const unsigned all = std::thread::hardware_concurrency();
  int count = all == 0 ? 1 : static_cast<int>(all);
#if defined(__linux__)
  const int mask = affinity_processors();
  if (mask > 0) count = mask;
  const int quota = cgroup_cpu_limit(read_file);
  if (quota > 0 && quota < count) count = quota;
#endif
  return count;
}

}  // namespace varnholt::system

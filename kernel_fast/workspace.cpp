#include "kernel_fast/workspace.hpp"

#include <algorithm>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace varnholt::fast {

Buffer buffer(std::int64_t n) {
  const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(n > 0 ? n : 1);
  const std::size_t align = bytes >= kHugePageBytes ? kHugePageBytes : 64;
  const std::size_t rounded = (bytes + align - 1) / align * align;
  void* p = std::aligned_alloc(align, rounded);
  if (p == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (align == kHugePageBytes) madvise(p, rounded, MADV_HUGEPAGE);
#endif
  return Buffer(static_cast<double*>(p));
}

void Workspace::bind(StepData& s) const {
  s.LIN2 = LIN2.get();
  s.LIN3 = LIN3.get();
  s.D1 = D1.get();
  s.B1 = B1.get();
  s.B2 = B2.get();
  s.A13 = A13.get();
  s.A2s = A2s.get();
  s.A3s = A3s.get();
  s.R = R.get();
  s.P1 = P1.get();
  s.TERMS = TERMS.get();
}

Workspace allocate_workspace(const Tuples& t, int order, std::int64_t rows) {
  const std::int64_t n = t.n, P2 = t.count[2], P3 = t.count[3];
  Workspace w;
  for (int k = 1; k <= order; ++k)
    for (auto& s : w.state)
      s[k] = buffer(rows * t.count[k]);
  if (order >= 2) {
    w.LIN2 = buffer(rows * P2);
    w.D1 = buffer(rows * n * n);
  }
  if (order >= 3) {
    w.LIN3 = buffer(rows * P3);
    w.B1 = buffer(rows * n * P2);
    w.B2 = buffer(rows * P2 * n);
    w.R = buffer(rows * n * P2);
  }
  if (order >= 4) {
    w.A13 = buffer(rows * std::min(n, kFirstIndices) * P3);
    w.A2s = buffer(rows * n * P2);
    w.A3s = buffer(rows * n * n);
    w.P1 = buffer(rows * P2 * n);
    w.TERMS = buffer(rows * sum_terms_rows(n, P2, P3));
  }
  w.scratch.in.resize(static_cast<std::size_t>(scratch_pointers(n, P2, P3, order)));
  return w;
}

std::vector<std::unique_ptr<Workspace>> allocate_workspaces(const Tuples& t, int order,
                                                            std::int64_t rows,
                                                            std::int64_t wanted) {
  std::vector<std::unique_ptr<Workspace>> spaces;
  spaces.reserve(static_cast<std::size_t>(wanted));
  while (static_cast<std::int64_t>(spaces.size()) < wanted) {
    try {
      spaces.push_back(std::make_unique<Workspace>(allocate_workspace(t, order, rows)));
    } catch (const std::bad_alloc&) {
      if (spaces.empty()) throw;
      break;
    }
  }
  return spaces;
}

}  // namespace varnholt::fast

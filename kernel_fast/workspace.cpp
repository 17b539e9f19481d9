#include "kernel_fast/workspace.hpp"

#include "kernel_common/copy_doubles.hpp"

#include <algorithm>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace varnholt::fast {

void pack(const Tuples& t, int k, std::int64_t lead, std::int64_t t0, std::int64_t rows,
          std::int64_t r0, std::int64_t r1, const double* in, double* packed) {
  for (std::int64_t r = r0; r < r1; ++r)
    copy_doubles(packed + r * rows, in + t.canon[k][r] * lead + t0, rows);
}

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

Setup::Setup(Tuples& tuples, int order_, const double* const* gin_, Buffer* G_,
             const bool* packed_given)
    : t(&tuples), order(order_), gin(gin_), G(G_) {
  int kinds = 0;
  for (int k = 1; k <= order; ++k, ++kinds)
    first_item[kinds + 1] = first_item[kinds] + (t->full[k] + kSetupFlatPerItem - 1) / kSetupFlatPerItem;
  for (int k = 2; k <= order; ++k, ++kinds) {
    const bool copied = packed_given == nullptr || !packed_given[k];
    first_item[kinds + 1] =
        first_item[kinds] + (copied ? (t->count[k] + kSetupColumnsPerItem - 1) / kSetupColumnsPerItem : 0);
  }
  items = first_item[kinds];
}

void Setup::run(std::int64_t item) const {
  int kind = 0;
  while (item >= first_item[kind + 1])
    ++kind;
  const std::int64_t part = item - first_item[kind];
  if (kind < order) {
    const int k = kind + 1;
    fill_ranks(*t, k, part * kSetupFlatPerItem, std::min(t->full[k], (part + 1) * kSetupFlatPerItem));
  } else {
    const int k = kind - order + 2;
    const std::int64_t r0 = part * kSetupColumnsPerItem;
    const std::int64_t r1 = std::min(t->count[k], r0 + kSetupColumnsPerItem);
    pack(*t, k, t->n, 0, t->n, r0, r1, gin[k], G[k].get());
  }
}

}  // namespace varnholt::fast

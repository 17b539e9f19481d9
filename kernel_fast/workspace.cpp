/*
 * Carves one arena into the arrays a block of rows needs at a given order. allocate_workspace
 * lists the parts, sums their rounded sizes, allocates once and points each member into the arena;
 * allocate_workspaces repeats that per member. bind then lends the intermediates to a StepData, so
 * the workspace must outlive that use.
 */
#include "kernel_fast/workspace.hpp"

#include <algorithm>
#include <new>

namespace varnholt::fast {

// Copies pointers only; those of parts the order did not need stay null. The state copies and
// scratch are not bound here.
void Workspace::bind(StepData& s) const {
  s.LIN2 = LIN2;
  s.LIN3 = LIN3;
  s.D1 = D1;
  s.B1 = B1;
  s.B2 = B2;
  s.A13 = A13;
  s.A2s = A2s;
  s.A3s = A3s;
  s.R = R;
  s.P1 = P1;
  s.TERMS = TERMS;
}

Workspace allocate_workspace(const Tuples& t, int order, std::int64_t rows) {
  const std::int64_t n = t.n, P2 = t.count[2], P3 = t.count[3];
  // The parts in order, each rounded up to whole cache lines; first the sizes, then the places.
  struct Part {
    // Address of a member of w, written by the second pass, before w is returned.
    double** at;
    std::int64_t count;
  };
  Workspace w;
  std::vector<Part> parts;
  for (int k = 1; k <= order; ++k)
    for (auto& s : w.state)
      parts.push_back({&s[k], rows * t.count[k]});
  if (order >= 2) {
    parts.push_back({&w.LIN2, rows * P2});
    parts.push_back({&w.D1, rows * n * n});
  }
  if (order >= 3) {
    parts.push_back({&w.LIN3, rows * P3});
    parts.push_back({&w.B1, rows * n * P2});
    parts.push_back({&w.B2, rows * P2 * n});
    parts.push_back({&w.R, rows * n * P2});
  }
  if (order >= 4) {
    parts.push_back({&w.A13, rows * std::min(n, kFirstIndices) * P3});
    parts.push_back({&w.A2s, rows * n * P2});
    parts.push_back({&w.A3s, rows * n * n});
    parts.push_back({&w.P1, rows * P2 * n});
    parts.push_back({&w.TERMS, rows * sum_terms_rows(n, P2, P3)});
  }
  constexpr std::int64_t kLine = 8;  // doubles per cache line
  std::int64_t total = 0;
  for (const Part& p : parts)
    total += (p.count + kLine - 1) / kLine * kLine;
  w.arena = compute::buffer(total, kArenaHugeBytes);
  std::int64_t at = 0;
  for (const Part& p : parts) {
    *p.at = w.arena.get() + at;
    // Same rounding as in the sizing pass, or parts would overrun the arena: 20 doubles advance at
    // by 24.
    at += (p.count + kLine - 1) / kLine * kLine;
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
      // Workspaces already built are kept, so the result may hold fewer than wanted.
      if (spaces.empty()) throw;
      break;
    }
  }
  return spaces;
}

}  // namespace varnholt::fast

// Symmetric fill of the order-three output: the sorted column (i, j, k) is copied, unchanged, to
// the other arrangements of its three values. Each equality pattern lists its copies; over one
// step the sorted triples and their copies cover every index triple exactly once.
#include <cstring>

#include "tests/reference/current_stages.hpp"

namespace varnholt::reference::current {

void fill_three(const Extents& e, std::int64_t v, std::int64_t i, std::int64_t j, std::int64_t k,
                double* OUT3) {
  if (e.N4 == 0) return;
  const std::int64_t N5 = e.N5;
  const double* const source = OUT3 + e.out_offset(v, i + j * N5 + k * N5 * N5);
  auto copy_to = [&](std::int64_t p1, std::int64_t p2, std::int64_t p3) {
    std::memcpy(OUT3 + e.out_offset(v, p1 + p2 * N5 + p3 * N5 * N5), source, sizeof(double) * e.N4);
  };
  if (i == j && j == k) return;
  if (i == j) {  // i = j < k
    copy_to(i, k, i);
    copy_to(k, i, i);
  } else if (j == k) {  // i < j = k
    copy_to(j, i, j);
    copy_to(j, j, i);
  } else {  // i < j < k
    copy_to(i, k, j);
    copy_to(k, i, j);
    copy_to(k, j, i);
    copy_to(j, k, i);
    copy_to(j, i, k);
  }
}

}  // namespace varnholt::reference::current

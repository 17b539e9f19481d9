/*
 * Runs the current kernel on guarded buffers and maps index tuples to element offsets; all_tuples
 * and flat_of must agree on digit order, since out_pos locates outputs through flat_of.
 */
#include "tests/current/current_support.hpp"

#include <algorithm>

namespace varnholt::testing {

Outputs run_prefilled(const Problem& p) {
  Outputs o;
  std::int64_t size[4];
  for (int k = 1; k <= 4; ++k) {
    size[k - 1] = p.d.rows() * p.d.slots() * power(p.d, k);
    o.out[k - 1].assign(static_cast<std::size_t>(size[k - 1] + kGuard), kSentinel);
  }
  std::vector<double> in[8];
  for (int k = 0; k < 8; ++k) {
    in[k] = p.in[k];
    // An empty vector may return null from data(); reserved capacity gives the kernel a real
    // pointer even for an input without elements.
    in[k].reserve(1);
  }
  current::MOMENTKERNEL(o.out[0].data(), o.out[1].data(), o.out[2].data(), o.out[3].data(),
                        in[0].data(), in[1].data(), in[2].data(), in[3].data(), in[4].data(),
                        in[5].data(), in[6].data(), in[7].data(), p.d.N1, p.d.N2, p.d.N3, p.d.N4,
                        p.d.N5);
  for (int k = 0; k < 4; ++k) {
    // The sentinel is a NaN, unequal even to itself, so only a comparison of bits can show it
    // intact.
    for (std::int64_t q = size[k]; q < size[k] + kGuard; ++q)
      EXPECT_TRUE(same_bits(o.out[k][q], kSentinel)) << "OUT" << k + 1 << " written past its end";
    o.out[k].resize(static_cast<std::size_t>(size[k]));
  }
  return o;
}

std::vector<std::vector<std::int64_t>> all_tuples(std::int64_t n5, int k) {
  std::vector<std::vector<std::int64_t>> tuples;
  std::int64_t count = 1;
  for (int r = 0; r < k; ++r) count *= n5;
  for (std::int64_t f = 0; f < count; ++f) {
    std::vector<std::int64_t> idx(k);
    // Peels off base-n5 digits, lowest first: with n5 = 3 and k = 3, f = 11 gives {2, 0, 1}.
    std::int64_t rest = f;
    for (int r = 0; r < k; ++r) {
      idx[r] = rest % n5;
      rest /= n5;
    }
    tuples.push_back(idx);
  }
  return tuples;
}

bool is_sorted_tuple(const std::vector<std::int64_t>& idx) {
  return std::is_sorted(idx.begin(), idx.end());
}

std::vector<std::int64_t> sorted_copy(std::vector<std::int64_t> idx) {
  std::sort(idx.begin(), idx.end());
  return idx;
}

std::int64_t flat_of(std::int64_t n5, const std::vector<std::int64_t>& idx) {
  // Inverse of the digit split in all_tuples: {2, 0, 1} with n5 = 3 gives 2 + 0 * 3 + 1 * 9 = 11.
  std::int64_t f = 0, stride = 1;
  for (std::int64_t i : idx) {
    f += i * stride;
    stride *= n5;
  }
  return f;
}

std::int64_t out_pos(const Dims& d, std::int64_t t, std::int64_t v,
                     const std::vector<std::int64_t>& idx) {
  // Rows vary fastest, then slots, then tuples: with 2 rows and 3 slots, t = 1, v = 2 and flat
  // index 11 give 1 + 4 + 66 = 71.
  return t + v * d.rows() + flat_of(d.vars(), idx) * d.rows() * d.slots();
}

}  // namespace varnholt::testing

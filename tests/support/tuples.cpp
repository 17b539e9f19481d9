/*
 * Tuples and flat indices convert into each other as base-n5 digits, lowest digit first, and the
 * sorting and offset helpers build on that.
 */
#include "tests/support/tuples.hpp"

#include <algorithm>

namespace varnholt::testing {

std::vector<Tuple> all_tuples(std::int64_t n5, int k) {
  // Starting at 1 makes k = 0 yield one empty tuple.
  std::int64_t count = 1;
  for (int r = 0; r < k; ++r)
    count *= n5;
  std::vector<Tuple> tuples;
  for (std::int64_t f = 0; f < count; ++f)
    tuples.push_back(tuple_of(n5, k, f));
  return tuples;
}

Tuple tuple_of(std::int64_t n5, int k, std::int64_t flat_index) {
  Tuple idx(static_cast<std::size_t>(k));
  for (auto& i : idx) {
    // Digits beyond the k-th are dropped, so flat_index must stay below n5^k to survive a round
    // trip.
    i = flat_index % n5;
    flat_index /= n5;
  }
  return idx;
}

std::int64_t flat_of(std::int64_t n5, const Tuple& idx) {
  std::int64_t f = 0, stride = 1;
  for (std::int64_t i : idx) {
    f += i * stride;
    stride *= n5;
  }
  return f;
}

bool is_sorted_tuple(const Tuple& idx) {
  return std::is_sorted(idx.begin(), idx.end());
}

Tuple sorted_copy(Tuple idx) {
  std::sort(idx.begin(), idx.end());
  return idx;
}

std::int64_t sorted_flat(std::int64_t n5, int k, std::int64_t flat_index) {
  // With n5 = 3, k = 2, index 5 unpacks to {2, 1}, sorts to {1, 2} and packs to 1 + 2 * 3 = 7.
  return flat_of(n5, sorted_copy(tuple_of(n5, k, flat_index)));
}

std::int64_t out_pos(const Dims& d, std::int64_t t, std::int64_t v, const Tuple& idx) {
  return t + v * d.rows() + flat_of(d.vars(), idx) * d.rows() * d.slots();
}

}  // namespace varnholt::testing

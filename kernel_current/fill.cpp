// Symmetric fill of one computed slot: every arrangement of an index tuple receives, unchanged,
// the column of its sorted arrangement. Copies read only sorted columns, which no copy writes,
// so their order does not matter; over the slot every position is written exactly once.
#include <utility>

#include "kernel_common/sorted_tuples.hpp"
#include "kernel_current/stages.hpp"

namespace varnholt::current {

namespace {

// Flat index of the ascending arrangement of the K digits d (d[0] fastest). The sort is a
// network of compare-exchanges: every position of the slot is sorted, and the network has no
// branch on the digits. The digits are copied by one initializer, which keeps them in registers
// (a copy loop left them in memory, and the fill took twice as long).
template <int K, std::size_t... M>
inline std::int64_t sorted_flat(std::int64_t N5, const std::int64_t* d, std::index_sequence<M...>) {
  std::int64_t s[K] = {d[M]...};
  common::sort_indices_fixed<K>(s);
  return common::flat_index(s, N5, K);
}

template <int K>
void fill(const Extents& e, std::int64_t v, double* OUT) {
  const std::int64_t N4 = e.N4, N5 = e.N5;
  std::int64_t idx[K] = {};  // idx[0] fastest
  for (std::int64_t p = 0; p < e.pow[K]; ++p) {
    const std::int64_t source = sorted_flat<K>(N5, idx, std::make_index_sequence<K>());
    if (N4 == 1) {
      // One row: a sorted position copies onto itself, cheaper than a branch on the pattern.
      OUT[e.out_offset(v, p)] = OUT[e.out_offset(v, source)];
    } else if (source != p) {
      const double* src = OUT + e.out_offset(v, source);
      double* dst = OUT + e.out_offset(v, p);
      for (std::int64_t t = 0; t < N4; ++t)
        dst[t] = src[t];
    }
    for (int r = 0; r < K && ++idx[r] == N5; ++r)
      idx[r] = 0;
  }
}

// fill<k> for the k of the call, one of K..4.
template <int K>
void fill_order(const Extents& e, std::int64_t v, int k, double* OUT) {
  if (k == K) fill<K>(e, v, OUT);
  if constexpr (K < kThirteenInputMaxOrder) fill_order<K + 1>(e, v, k, OUT);
}

}  // namespace

void fill_arrangements(const Extents& e, std::int64_t v, int k, double* OUT) {
  if (e.N4 == 0) return;
  fill_order<2>(e, v, k, OUT);
}

}  // namespace varnholt::current

/*
 * Cuts the setup into numbered items: the constructor lays the kinds of work end to end as prefix
 * sums, and run maps an item back to its slice of one kind.
 */
#include "kernel_fast/setup.hpp"

#include <algorithm>

namespace varnholt::fast {

Setup::Setup(Tuples& tuples, int order_, const double* const* gin_, compute::Buffer* G_,
             const bool* packed_given)
    : t(&tuples), order(order_), gin(gin_), G(G_) {
  int kinds = 0;
  for (int k = 1; k <= order; ++k, ++kinds)
    first_item[kinds + 1] =
        first_item[kinds] + (t->full[k] + kSetupFlatPerItem - 1) / kSetupFlatPerItem;
  for (int k = 2; k <= order; ++k, ++kinds) {
    const bool copied = packed_given == nullptr || !packed_given[k];
    first_item[kinds + 1] =
        first_item[kinds] +
        (copied ? (t->count[k] + kSetupColumnsPerItem - 1) / kSetupColumnsPerItem : 0);
  }
  items = first_item[kinds];
}

void Setup::run(std::int64_t item) const {
  int kind = 0;
  // Needs 0 <= item < items. An order packed already has equal bounds here, so the >= steps over
  // its empty kind.
  while (item >= first_item[kind + 1])
    ++kind;
  const std::int64_t part = item - first_item[kind];
  if (kind < order) {
    const int k = kind + 1;
    fill_ranks(*t, k, part * kSetupFlatPerItem,
               std::min(t->full[k], (part + 1) * kSetupFlatPerItem));
  } else {
    // With order 4, kinds 0 to 3 fill ranks and kinds 4 to 6 pack orders 2 to 4.
    const int k = kind - order + 2;
    const std::int64_t r0 = part * kSetupColumnsPerItem;
    const std::int64_t r1 = std::min(t->count[k], r0 + kSetupColumnsPerItem);
    pack(*t, k, t->n, 0, t->n, r0, r1, gin[k], G[k].get());
  }
}

}  // namespace varnholt::fast

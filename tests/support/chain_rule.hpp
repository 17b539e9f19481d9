// The chain rule written out as plainly as possible, as a model for every kernel: one step is a
// sum over the set partitions of the k output positions (Faa di Bruno's formula), and the one
// variable case is its closed form. Real-number sums in double, compared with a tolerance.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tests/support/fixtures.hpp"
#include "tests/support/tuples.hpp"

namespace varnholt::testing {

// A set partition of the positions 0..k-1: groups in the order of their first position, each
// group's positions increasing.
using Partition = std::vector<std::vector<int>>;
std::vector<Partition> set_partitions(int k);

// A term of partition P with n groups takes the order-n state at a tuple r of n indices and, for
// each group g, the transition array of the group's size at (component, the group's indices).
// The component of group g is r[g] (kGroupOrder) or r[n-1-g] (kReversed); the two agree on
// inputs symmetric in their trailing indices.
enum class StatePairing { kGroupOrder, kReversed };

struct ChainRuleSum {
  double value = 0;      // the sum of the terms
  double magnitude = 0;  // the sum of their magnitudes, the scale of its rounding error
};

// One step at one output entry: the state is IN1..IN4 of the problem (row t), the transition
// IN5..IN8, the entry the tuple of output positions.
ChainRuleSum chain_rule_entry(const Problem& p, std::int64_t t, const Tuple& positions,
                              StatePairing pairing);

// A whole call by the model: slot 1 the inputs when N2 == 1, every other slot one step from the
// one before (the first from the inputs), orders above N3 left zero.
Outputs chain_rule_outputs(const Problem& p, StatePairing pairing);

// The problem with every entry of IN2..IN4 and IN6..IN8 replaced by the entry at its sorted
// trailing indices.
Problem symmetrized(const Problem& p);

// One variable: the derivatives of orders one to four of f o g at 0, from those of f and g
// (g(0) = 0), in long double.
using Series = std::array<long double, 4>;
Series compose_one_variable(const Series& f, const Series& g);

}  // namespace varnholt::testing

/*
 * Computes one step of the chain rule as a sum over set partitions and repeats it slot by slot,
 * each slot feeding the next as its state. The partitions say which output positions share a
 * transition factor. The state lives in a copy of the problem, so the caller's inputs are
 * untouched. Separate helpers make inputs symmetric and give the closed form for one variable.
 */
#include "tests/support/chain_rule.hpp"

namespace varnholt::testing {

// Grows the partitions one position at a time: each position joins every existing group in turn,
// then opens a group of its own. Appending keeps the positions increasing within a group. The
// counts for k from 0 to 4 are 1, 1, 2, 5 and 15.
std::vector<Partition> set_partitions(int k) {
  std::vector<Partition> all{{}};
  for (int position = 0; position < k; ++position) {
    std::vector<Partition> next;
    for (const Partition& p : all) {
      for (std::size_t g = 0; g < p.size(); ++g) {
        Partition q = p;
        q[g].push_back(position);
        next.push_back(q);
      }
      Partition q = p;
      q.push_back({position});
      next.push_back(q);
    }
    all = next;
  }
  return all;
}

// The tuple must hold one to four positions: an empty one would give a partition without groups
// and so index in[-1].
ChainRuleSum chain_rule_entry(const Problem& p, std::int64_t t, const Tuple& positions,
                              StatePairing pairing) {
  const std::int64_t n5 = p.d.vars(), rows = p.d.rows();
  static const std::vector<Partition> partitions[5] = {set_partitions(0), set_partitions(1),
                                                       set_partitions(2), set_partitions(3),
                                                       set_partitions(4)};
  ChainRuleSum sum;
  for (const Partition& groups : partitions[positions.size()]) {
    const int n = static_cast<int>(groups.size());
    std::vector<std::int64_t> column(n);  // flat index of each group's trailing indices
    for (int g = 0; g < n; ++g) {
      Tuple trailing;
      for (int q : groups[g])
        trailing.push_back(positions[q]);
      column[g] = flat_of(n5, trailing);
    }
    std::int64_t count = 1;
    for (int g = 0; g < n; ++g)
      count *= n5;
    Tuple r(static_cast<std::size_t>(n), 0);  // the state's indices, r[0] fastest
    for (std::int64_t a = 0; a < count; ++a) {
      double term = p.in[n - 1][t + a * rows];
      for (int g = 0; g < n; ++g) {
        const std::int64_t component = pairing == StatePairing::kGroupOrder ? r[g] : r[n - 1 - g];
        term *= p.in[3 + groups[g].size()][component + column[g] * n5];
      }
      sum.value += term;
      sum.magnitude += term < 0 ? -term : term;
      // Counts r up like an odometer in base n5: with n5 = 2, (1, 0) carries to (0, 1).
      for (int q = 0; q < n && ++r[q] == n5; ++q)
        r[q] = 0;
    }
  }
  return sum;
}

Outputs chain_rule_outputs(const Problem& p, StatePairing pairing) {
  const Dims& d = p.d;
  const std::int64_t rows = d.rows(), slots = d.slots();
  const int order = d.N3 <= 1 ? 1 : (d.N3 >= 4 ? 4 : static_cast<int>(d.N3));
  Outputs o;
  for (int k = 1; k <= 4; ++k)
    o.out[k - 1].assign(static_cast<std::size_t>(rows * slots * power(d, k)), 0.0);
  if (rows == 0 || d.vars() == 0) return o;
  const std::int64_t v0 = d.N2 == 1 ? 1 : 0;
  if (v0 == 1)
    for (int k = 1; k <= 4; ++k)
      for (std::int64_t f = 0; f < power(d, k); ++f)
        for (std::int64_t t = 0; t < rows; ++t)
          o.out[k - 1][t + f * rows * slots] = p.in[k - 1][t + f * rows];
  Problem state = p;
  for (std::int64_t v = v0; v < slots; ++v) {
    // Every entry of this step must read the previous slot, so results go to a copy. Orders above
    // N3 go stale there, but an order-k entry reads only state orders up to k.
    Problem next = state;
    for (int k = 1; k <= order; ++k)
      for (std::int64_t f = 0; f < power(d, k); ++f)
        for (std::int64_t t = 0; t < rows; ++t) {
          const double x = chain_rule_entry(state, t, tuple_of(d.vars(), k, f), pairing).value;
          next.in[k - 1][t + f * rows] = x;
          o.out[k - 1][t + v * rows + f * rows * slots] = x;
        }
    state = next;
  }
  return o;
}

Problem symmetrized(const Problem& p) {
  Problem s = p;
  const std::int64_t n5 = p.d.vars();
  for (int k = 2; k <= 4; ++k)
    for (int which : {k - 1, k + 3}) {
      const std::int64_t lead = which < 4 ? p.d.rows() : n5;
      for (std::int64_t f = 0; f < power(p.d, k); ++f)
        for (std::int64_t r = 0; r < lead; ++r)
          s.in[which][r + f * lead] = p.in[which][r + sorted_flat(n5, k, f) * lead];
    }
  return s;
}

// The coefficients count the partitions of each shape; those of order four, 1 + 4 + 3 + 6 + 1, sum
// to 15.
Series compose_one_variable(const Series& f, const Series& g) {
  return {f[0] * g[0], f[0] * g[1] + f[1] * g[0] * g[0],
          f[0] * g[2] + 3 * f[1] * g[0] * g[1] + f[2] * g[0] * g[0] * g[0],
          f[0] * g[3] + 4 * f[1] * g[0] * g[2] + 3 * f[1] * g[1] * g[1] +
              6 * f[2] * g[0] * g[0] * g[1] + f[3] * g[0] * g[0] * g[0] * g[0]};
}

}  // namespace varnholt::testing

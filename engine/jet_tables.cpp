/*
 * Builds the table that drives truncated jet multiplication and keeps recently used ones for
 * reuse. jet_tables looks for the shape (n, order) in a mutex-guarded list and, on a miss, has
 * build_tables make it from the series kernel's product table. That table is ordered by left
 * factor; two passes over it regroup the pairs by the monomial they produce. The size check comes
 * before any table is allocated, since the pair count grows quickly with n and order. jet_threads
 * separately decides how many threads an operation over rows deserves.
 */
#include "engine/jet_tables.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "compute/thread_count.hpp"
#include "kernel_common/sorted_tuples.hpp"
#include "system/available_memory.hpp"
#include "engine/call_checks.hpp"
#include "varnholt/interrupt.hpp"
#include "varnholt/propagate.hpp"

namespace varnholt::engine {

namespace {

[[noreturn]] void too_large(std::int64_t n, int order, std::int64_t pairs) {
  throw Error("varnholt:jets:tooLarge",
                       "jets of order " + std::to_string(order) + " over " + std::to_string(n) +
                           " variables need a product table of " + std::to_string(pairs) +
                           " pairs, more than this machine's memory or the 32-bit index holds");
}

std::shared_ptr<const JetTables> build_tables(std::int64_t n, int order) {
  const std::int64_t length = series::series_monomials(n, order);
  const std::int64_t pairs = jet_pair_count(n, order);
  // The series tables' products (about pairs entries) and the pairs themselves (two each).
  const __int128 bytes = static_cast<__int128>(pairs) * 12 + static_cast<__int128>(length) * 40;
  // Indices and pair positions are stored as int32, so both counts must fit. The byte count is
  // 128-bit, so even a pair count saturated at INT64_MAX does not overflow it.
  if (length > INT32_MAX || pairs > INT32_MAX || !system::fits_in_memory(bytes))
    too_large(n, order, pairs);

  auto t = std::make_shared<JetTables>();
  t->monomials = series::make_series_tables(n, order);
  const series::SeriesTables& m = t->monomials;
  // The pairs grouped by their product g, a counting sort of the table by factor: (0, g) first,
  // then every (a, b) with a * b = g in ascending a (b follows from a).
  std::vector<std::int64_t> fill(static_cast<std::size_t>(length), 1);
  auto for_each_product = [&](auto&& visit) {
    for (std::int64_t a = 1; a < length; ++a) {
      // Only b of degree at most order - degree(a) survive truncation, and numbering by degree
      // makes them a prefix. For a of full degree the width is 1, leaving just b = 0.
      const std::int64_t width = m.first[order - m.degree[static_cast<std::size_t>(a)] + 1];
      const std::int32_t* row = m.product.data() + m.row[static_cast<std::size_t>(a)];
      for (std::int64_t b = 0; b < width; ++b) visit(a, b, row[b]);
      if ((a & 1023) == 1023) poll_interrupt();
    }
  };
  for_each_product([&](std::int64_t, std::int64_t, std::int32_t g) { ++fill[static_cast<std::size_t>(g)]; });
  // With n = 1 and order 2 the group sizes are 1, 2, 3, so pair_start becomes 0, 1, 3, 6.
  t->pair_start.assign(static_cast<std::size_t>(length) + 1, 0);
  for (std::int64_t g = 0; g < length; ++g)
    t->pair_start[static_cast<std::size_t>(g) + 1] = t->pair_start[static_cast<std::size_t>(g)] + fill[static_cast<std::size_t>(g)];
  t->left.resize(static_cast<std::size_t>(pairs));
  t->right.resize(static_cast<std::size_t>(pairs));
  // From here fill[g] changes meaning, from the size of group g to the next free slot in it, just
  // past (0, g).
  for (std::int64_t g = 0; g < length; ++g) {
    const auto at = static_cast<std::size_t>(t->pair_start[static_cast<std::size_t>(g)]);
    t->left[at] = 0;
    t->right[at] = static_cast<std::int32_t>(g);
    fill[static_cast<std::size_t>(g)] = t->pair_start[static_cast<std::size_t>(g)] + 1;
  }
  for_each_product([&](std::int64_t a, std::int64_t b, std::int32_t g) {
    const auto at = static_cast<std::size_t>(fill[static_cast<std::size_t>(g)]++);
    t->left[at] = static_cast<std::int32_t>(a);
    t->right[at] = static_cast<std::int32_t>(b);
  });
  return t;
}

}  // namespace

int jet_threads(std::int64_t rows, double work) {
  constexpr double kWorkPerThread = 4e6;  // about a millisecond, against tens of microseconds to start one
  return compute::call_threads(0, [&](int most) {
    const double blocks = static_cast<double>((rows + kJetRowsPerBlock - 1) / kJetRowsPerBlock);
    // The minimum is taken in double before the cast, so huge work cannot overflow the int. For
    // 100 rows and 1e7 work: 2.5 by work, 4 blocks, hence at most 2 threads.
    return static_cast<int>(std::min({work / kWorkPerThread, blocks, static_cast<double>(most)}));
  });
}

std::int64_t jet_pair_count(std::int64_t n, int order) {
  return common::sorted_tuple_count(2 * n + 1, order);  // C(2n+K, K), (0, g) pairs included
}

std::shared_ptr<const JetTables> jet_tables(std::int64_t n, int order) {
  // The last few shapes, most recent first: a model's code asks for one shape over and over.
  constexpr std::size_t kShapesKept = 4;
  static std::mutex lock;
  static std::vector<std::shared_ptr<const JetTables>> cache;
  {
    std::lock_guard<std::mutex> guard(lock);
    for (std::size_t i = 0; i < cache.size(); ++i) {
      if (cache[i]->monomials.n == n && cache[i]->monomials.order == order) {
        auto hit = cache[i];
        cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
        cache.insert(cache.begin(), hit);
        return hit;
      }
    }
  }
  // Built with the lock released, so a long build does not hold up callers whose shape is cached.
  auto built = build_tables(n, order);
  std::lock_guard<std::mutex> guard(lock);
  cache.insert(cache.begin(), built);
  // Eviction drops only the cache's reference; jets still computing with that table hold their own
  // shared pointer.
  if (cache.size() > kShapesKept) cache.pop_back();
  return built;
}

}  // namespace varnholt::engine

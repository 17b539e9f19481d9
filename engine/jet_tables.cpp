#include "engine/jet_tables.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

#include "compute/thread_count.hpp"
#include "engine/available_memory.hpp"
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

// The monomial index of the sorted tuple s of degree d.
std::int64_t monomial(const JetTables& t, const std::int32_t* s, int d) {
  return t.degree_start[d] + (d == 0 ? 0 : t.ranks.of_sorted(s, d));
}

// Appends the pairs of monomial g (sorted tuple s of degree d) in ascending alpha: every
// sub-multiset alpha of s, with beta = s - alpha.
void append_pairs(JetTables& t, const std::int32_t* s, int d) {
  // Distinct indices of s and how often each occurs.
  std::int32_t value[kMaxOrder];
  int count[kMaxOrder], distinct = 0;
  for (int m = 0; m < d; ++m) {
    if (distinct > 0 && value[distinct - 1] == s[m]) {
      ++count[distinct - 1];
    } else {
      value[distinct] = s[m];
      count[distinct++] = 1;
    }
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  int take[kMaxOrder] = {};
  for (;;) {
    std::int32_t alpha[kMaxOrder], beta[kMaxOrder];
    int da = 0, db = 0;
    for (int j = 0; j < distinct; ++j) {
      for (int c = 0; c < take[j]; ++c) alpha[da++] = value[j];
      for (int c = take[j]; c < count[j]; ++c) beta[db++] = value[j];
    }
    pairs.emplace_back(monomial(t, alpha, da), monomial(t, beta, db));
    int j = 0;
    while (j < distinct && take[j] == count[j]) take[j++] = 0;
    if (j == distinct) break;
    ++take[j];
  }
  std::sort(pairs.begin(), pairs.end());
  for (const auto& [a, b] : pairs) {
    t.left.push_back(static_cast<std::int32_t>(a));
    t.right.push_back(static_cast<std::int32_t>(b));
  }
}

std::shared_ptr<const JetTables> build_tables(std::int64_t n, int order) {
  const std::int64_t length = common::sorted_tuple_count(n + 1, order);  // C(n+K, K)
  const std::int64_t pairs = jet_pair_count(n, order);
  const __int128 bytes = static_cast<__int128>(pairs) * 8 + static_cast<__int128>(length) * 24;
  if (length > INT32_MAX || pairs > INT32_MAX || !fits_in_memory(bytes))
    too_large(n, order, pairs);

  auto t = std::make_shared<JetTables>();
  t->n = n;
  t->order = order;
  t->length = length;
  t->ranks = common::SortedRanks(n, order);
  t->degree_start[0] = 0;
  for (int d = 0; d <= order; ++d)
    t->degree_start[d + 1] = t->degree_start[d] + common::sorted_tuple_count(n, d);
  t->pair_start.reserve(static_cast<std::size_t>(length) + 1);
  t->left.reserve(static_cast<std::size_t>(pairs));
  t->right.reserve(static_cast<std::size_t>(pairs));
  t->factorials.reserve(static_cast<std::size_t>(length));

  t->pair_start.push_back(0);
  const std::int32_t none[1] = {0};
  append_pairs(*t, none, 0);
  t->factorials.push_back(1.0);
  t->pair_start.push_back(static_cast<std::int64_t>(t->left.size()));
  for (int d = 1; d <= order; ++d) {
    common::for_each_sorted_tuple(n, d, [&](std::int64_t r, const std::int64_t* digits) {
      std::int32_t s[kMaxOrder];
      for (int m = 0; m < d; ++m) s[m] = static_cast<std::int32_t>(digits[m]);
      append_pairs(*t, s, d);
      t->factorials.push_back(common::index_factorials(s, d));
      t->pair_start.push_back(static_cast<std::int64_t>(t->left.size()));
      if ((r & 1023) == 1023) poll_interrupt();
    });
  }
  return t;
}

}  // namespace

int jet_threads(std::int64_t rows, double work) {
  constexpr double kWorkPerThread = 4e6;  // about a millisecond, against tens of microseconds to start one
  return compute::call_threads(0, [&](int most) {
    const double blocks = static_cast<double>((rows + kJetRowsPerBlock - 1) / kJetRowsPerBlock);
    return static_cast<int>(std::min({work / kWorkPerThread, blocks, static_cast<double>(most)}));
  });
}

std::int64_t jet_pair_count(std::int64_t n, int order) {
  return common::sorted_tuple_count(2 * n + 1, order);  // C(2n+K, K)
}

std::shared_ptr<const JetTables> jet_tables(std::int64_t n, int order) {
  // The last few shapes, most recent first: a model's code asks for one shape over and over.
  constexpr std::size_t kShapesKept = 4;
  static std::mutex lock;
  static std::vector<std::shared_ptr<const JetTables>> cache;
  {
    std::lock_guard<std::mutex> guard(lock);
    for (std::size_t i = 0; i < cache.size(); ++i) {
      if (cache[i]->n == n && cache[i]->order == order) {
        auto hit = cache[i];
        cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(i));
        cache.insert(cache.begin(), hit);
        return hit;
      }
    }
  }
  auto built = build_tables(n, order);
  std::lock_guard<std::mutex> guard(lock);
  cache.insert(cache.begin(), built);
  if (cache.size() > kShapesKept) cache.pop_back();
  return built;
}

}  // namespace varnholt::engine

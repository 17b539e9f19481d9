// Symmetric fill of the order-four output: the sorted column (l, i, j, k) is copied, unchanged, to
// the other arrangements of its four values. The equality pattern of the tuple selects a list of
// copies; each copy names, for its four positions, which member of the sorted tuple it holds
// (0 = l, 1 = i, 2 = j, 3 = k; for equal values the first of the group). Over one step the sorted
// tuples and their copies cover every index tuple exactly once.
#include <cstring>

#include "tests/reference/current_stages.hpp"

namespace varnholt::reference::current {

namespace {

constexpr int L = 0, I = 1, J = 2, K = 3;

struct CopyList {
  int count;
  int target[23][4];
};

// l = i = j < k
constexpr CopyList kThreeThenOne = {3, {{L, L, K, L}, {L, K, L, L}, {K, L, L, L}}};
// l < i = j = k
constexpr CopyList kOneThenThree = {3, {{I, L, I, I}, {I, I, L, I}, {I, I, I, L}}};
// l = i < j = k
constexpr CopyList kTwoPairs = {
    5, {{L, J, L, J}, {J, L, L, J}, {L, J, J, L}, {J, L, J, L}, {J, J, L, L}}};
// l < i < j = k
constexpr CopyList kPairLast = {11,
                                {{I, L, J, J},
                                 {J, J, I, L},
                                 {J, J, L, I},
                                 {L, J, J, I},
                                 {I, J, J, L},
                                 {J, I, J, L},
                                 {J, L, J, I},
                                 {J, I, L, J},
                                 {J, L, I, J},
                                 {L, J, I, J},
                                 {I, J, L, J}}};
// l = i < j < k
constexpr CopyList kPairFirst = {11,
                                 {{L, L, K, J},
                                  {J, K, L, L},
                                  {K, J, L, L},
                                  {J, L, K, L},
                                  {K, L, J, L},
                                  {L, J, K, L},
                                  {L, K, J, L},
                                  {L, J, L, K},
                                  {L, K, L, J},
                                  {J, L, L, K},
                                  {K, L, L, J}}};
// l < i = j < k
constexpr CopyList kPairMiddle = {11,
                                  {{K, I, I, L},
                                   {I, K, I, L},
                                   {I, L, I, K},
                                   {I, K, L, I},
                                   {I, L, K, I},
                                   {K, I, L, I},
                                   {L, I, K, I},
                                   {K, L, I, I},
                                   {L, K, I, I},
                                   {I, I, L, K},
                                   {I, I, K, L}}};
// l < i < j < k: the other 23 orderings in descending lexicographic order of their values.
constexpr CopyList kDistinct = {
    23, {{K, J, I, L}, {K, J, L, I}, {K, I, J, L}, {K, I, L, J}, {K, L, J, I}, {K, L, I, J},
         {J, K, I, L}, {J, K, L, I}, {J, I, K, L}, {J, I, L, K}, {J, L, K, I}, {J, L, I, K},
         {I, K, J, L}, {I, K, L, J}, {I, J, K, L}, {I, J, L, K}, {I, L, K, J}, {I, L, J, K},
         {L, K, J, I}, {L, K, I, J}, {L, J, K, I}, {L, J, I, K}, {L, I, K, J}}};

// The copy list of a sorted tuple, from which neighbours are equal; null for four equal values.
const CopyList* copies_for(bool li, bool ij, bool jk) {
  if (li && ij && jk) return nullptr;
  if (li && ij) return &kThreeThenOne;
  if (ij && jk) return &kOneThenThree;
  if (li && jk) return &kTwoPairs;
  if (jk) return &kPairLast;
  if (li) return &kPairFirst;
  if (ij) return &kPairMiddle;
  return &kDistinct;
}

}  // namespace

void fill_four(const Extents& e, std::int64_t v, std::int64_t l, std::int64_t i, std::int64_t j,
               std::int64_t k, double* OUT4) {
  const CopyList* list = copies_for(l == i, i == j, j == k);
  if (list == nullptr || e.N4 == 0) return;
  const std::int64_t N5 = e.N5;
  const std::int64_t value[4] = {l, i, j, k};
  auto flat = [&](std::int64_t p1, std::int64_t p2, std::int64_t p3, std::int64_t p4) {
    return p1 + N5 * (p2 + N5 * (p3 + N5 * p4));
  };
  const double* const source = OUT4 + e.out_offset(v, flat(l, i, j, k));
  for (int c = 0; c < list->count; ++c) {
    const int* p = list->target[c];
    const std::int64_t target = flat(value[p[0]], value[p[1]], value[p[2]], value[p[3]]);
    std::memcpy(OUT4 + e.out_offset(v, target), source, sizeof(double) * e.N4);
  }
}

}  // namespace varnholt::reference::current

// varnholt_taylor and varnholt_moments reproduce the stored bits of answers_golden.txt at every
// order from 1 to the highest: small packed calls of exact values, written once, so that a
// change of any rounding order (or a compiler, flag or machine that rounds one operation
// differently) shows here. VARNHOLT_WRITE_ANSWERS_GOLDEN=1 rewrites the file instead, for a
// change of the bits made on purpose.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "varnholt/answers.hpp"
#include "varnholt/max_order.hpp"

namespace varnholt::testing {
namespace {

// Exact dyadic values in [-1, 1) from an index: the same on every machine.
double value(std::int64_t i, int salt) {
  return static_cast<double>((i * 37 + salt * 11) % 61 - 30) / 32;
}

// The results of order k: Y [3, 2, 4] at four points, the mean, covariance and variances for a
// full-rank Sigma, over three variables up to order six and two beyond.
std::map<std::string, std::vector<double>> results(int k) {
  const std::int64_t N4 = 3, slots = 2, n = k <= 6 ? 3 : 2, P = 4;
  std::vector<std::vector<double>> values;
  std::vector<std::vector<std::int64_t>> dims;
  for (int j = 1; j <= k; ++j) {
    dims.push_back({N4, slots, sorted_tuple_count(n, j)});
    values.emplace_back(static_cast<std::size_t>(N4 * slots * dims.back()[2]));
    for (std::size_t i = 0; i < values.back().size(); ++i)
      values.back()[i] = value(static_cast<std::int64_t>(i), j);
  }
  std::vector<ArrayView> D;
  for (int j = 0; j < k; ++j)
    D.push_back({values[j].data(), dims[j].data(), 3});
  std::vector<double> H(static_cast<std::size_t>(n * P));
  for (std::size_t i = 0; i < H.size(); ++i)
    H[i] = value(static_cast<std::int64_t>(i), 100) / 2;
  const std::vector<double> S3 = {0.375,   0.125,   -0.0625, 0.125, 0.25,
                                  0.03125, -0.0625, 0.03125, 0.5};
  const std::vector<double> S = n == 3 ? S3 : std::vector<double>{0.375, 0.125, 0.125, 0.25};
  const std::int64_t H_dims[2] = {n, P}, S_dims[2] = {n, n};
  const ArrayView Sv{S.data(), S_dims, 2};
  std::map<std::string, std::vector<double>> r;
  r["taylor"] = taylor(D, ArrayView{H.data(), H_dims, 2}).data;
  const MomentsResult m = moments(D, Sv);
  r["mean"] = m.mean.data;
  r["covariance"] = m.spread.data;
  MomentsOptions o;
  o.output = MomentOutput::variance;
  r["variance"] = moments(D, Sv, o).spread.data;
  return r;
}

std::string hex(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  char text[17];
  std::snprintf(text, sizeof text, "%016" PRIx64, bits);
  return text;
}

// "order NAME COUNT" and the elements' bit patterns, 6 to a line.
void write_golden(std::ostream& os) {
  os << "# Bits of varnholt_taylor and varnholt_moments at every order; written by "
        "VARNHOLT_WRITE_ANSWERS_GOLDEN=1 answers_golden_test.\n";
  for (int k = 1; k <= kMaxOrder; ++k)
    for (const auto& [name, data] : results(k)) {
      os << k << " " << name << " " << data.size();
      for (std::size_t i = 0; i < data.size(); ++i)
        os << (i % 6 == 0 ? "\n  " : " ") << hex(data[i]);
      os << "\n";
    }
}

TEST(AnswersGolden, EveryOrderReproducesTheStoredBits) {
  if (std::getenv("VARNHOLT_WRITE_ANSWERS_GOLDEN") != nullptr) {
    std::ofstream out(VARNHOLT_ANSWERS_GOLDEN_FILE);
    write_golden(out);
    GTEST_SKIP() << "rewrote " << VARNHOLT_ANSWERS_GOLDEN_FILE;
  }
  std::ifstream file(VARNHOLT_ANSWERS_GOLDEN_FILE);
  ASSERT_TRUE(file) << VARNHOLT_ANSWERS_GOLDEN_FILE;
  std::string comment;
  std::getline(file, comment);
  std::map<std::pair<int, std::string>, std::vector<std::string>> stored;
  int k;
  std::string name;
  std::size_t count;
  while (file >> k >> name >> count) {
    std::vector<std::string>& bits = stored[{k, name}];
    bits.resize(count);
    for (std::string& b : bits)
      file >> b;
  }
  for (int order = 1; order <= kMaxOrder; ++order)
    for (const auto& [what, data] : results(order)) {
      const auto found = stored.find({order, what});
      ASSERT_NE(found, stored.end()) << "order " << order << ", " << what << " not stored";
      ASSERT_EQ(found->second.size(), data.size()) << "order " << order << ", " << what;
      for (std::size_t i = 0; i < data.size(); ++i)
        EXPECT_EQ(hex(data[i]), found->second[i])
            << "order " << order << ", " << what << ", element " << i;
    }
}

}  // namespace
}  // namespace varnholt::testing

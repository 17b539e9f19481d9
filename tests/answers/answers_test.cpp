// The answers from the arrays through the C++ interface: Taylor polynomials against a plain sum
// over every ordered tuple of full arrays, moments against Isserlis' pairings of Sigma over full
// tensors (no whitening, no Hermite basis), the same bits for every thread count and for a
// symmetric array in either layout, and the errors before anything is computed.
#include "varnholt/answers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/taylor.hpp"
#include "kernel_common/threads.hpp"

#include "tests/support/fixtures.hpp"

namespace varnholt::testing {
namespace {

// D = {D1..Dk}, Dj [N4, slots, n^j] full (symmetric or not) or packed, held with its views.
struct Arrays {
  std::int64_t N4, slots, n;
  int k;
  std::vector<double> full[4], packed[4];
  std::vector<std::int64_t> full_dims[4], packed_dims[4];
  std::vector<ArrayView> as_full, as_packed;
};

Arrays arrays(std::int64_t N4, std::int64_t slots, std::int64_t n, int k, bool symmetric,
              std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> value(-1, 1);
  Arrays a{N4, slots, n, k, {}, {}, {}, {}, {}, {}};
  const std::int64_t rows = N4 * slots;
  for (int j = 1; j <= k; ++j) {
    const std::int64_t columns = sorted_tuple_count(n, j);
    std::vector<double>& P = a.packed[j - 1];
    std::vector<double>& F = a.full[j - 1];
    P.resize(static_cast<std::size_t>(rows * columns));
    for (double& x : P)
      x = value(random);
    F.resize(static_cast<std::size_t>(rows * power(n, j)));
    if (symmetric) {
      unpack_symmetric(P.data(), rows, n, j, F.data());
    } else {
      for (double& x : F)
        x = value(random);
    }
    a.full_dims[j - 1] = {N4, slots, power(n, j)};
    a.packed_dims[j - 1] = {N4, slots, columns};
  }
  for (int j = 0; j < k; ++j) {
    a.as_full.push_back({a.full[j].data(), a.full_dims[j].data(), 3});
    a.as_packed.push_back({a.packed[j].data(), a.packed_dims[j].data(), 3});
  }
  return a;
}

// Every ordered tuple of order j in flat order (first index fastest), as digits.
std::vector<std::int64_t> digits(std::int64_t flat, std::int64_t n, int j) {
  std::vector<std::int64_t> d(static_cast<std::size_t>(j));
  for (int m = 0; m < j; ++m, flat /= n)
    d[m] = flat % n;
  return d;
}

// Y(r, p) summed over every ordered tuple of the full arrays, and the sum of |terms| for the
// rounding bound.
void plain_taylor(const Arrays& a, const std::vector<double>& H, std::int64_t P,
                  std::vector<double>& Y, std::vector<double>& size) {
  const std::int64_t rows = a.N4 * a.slots;
  Y.assign(static_cast<std::size_t>(rows * P), 0.0);
  size = Y;
  for (std::int64_t p = 0; p < P; ++p)
    for (int j = 1; j <= a.k; ++j) {
      const double factorial = std::tgamma(j + 1.0);
      for (std::int64_t f = 0; f < power(a.n, j); ++f) {
        double monomial = 1;
        for (std::int64_t i : digits(f, a.n, j))
          monomial *= H[i + p * a.n];
        for (std::int64_t r = 0; r < rows; ++r) {
          const double term = a.full[j - 1][r + f * rows] * monomial / factorial;
          Y[r + p * rows] += term;
          size[r + p * rows] += std::fabs(term);
        }
      }
    }
}

std::vector<double> displacements(std::int64_t n, std::int64_t P, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal(0, 0.4);
  std::vector<double> H(static_cast<std::size_t>(n * P));
  for (double& h : H)
    h = normal(random);
  return H;
}

struct Case {
  std::int64_t N4, slots, n;
  int k;
};

TEST(Taylor, MatchesThePlainSumOverEveryOrderedTupleAndKeepsItsBits) {
  for (const Case c : {Case{1, 1, 1, 4}, Case{3, 2, 3, 4}, Case{2, 3, 5, 3}, Case{20, 1, 2, 4},
                       Case{5, 4, 4, 2}, Case{1, 1, 6, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.N4 << " rows, " << c.slots << " slots, N5 " << c.n
                                    << ", order " << c.k);
    constexpr std::int64_t P = 301;
    const std::vector<double> H = displacements(c.n, P, 11);
    const std::int64_t H_dims[2] = {c.n, P};
    const ArrayView Hv{H.data(), H_dims, 2};
    for (bool symmetric : {false, true}) {
      const Arrays a = arrays(c.N4, c.slots, c.n, c.k, symmetric, 5);
      std::vector<double> want, size;
      plain_taylor(a, H, P, want, size);
      TaylorOptions one;
      one.threads = 1;
      one.check_symmetry = false;
      const AnswerArray Y = taylor(a.as_full, Hv, one);
      ASSERT_EQ(Y.dims, (std::vector<std::int64_t>{c.N4, c.slots, P}));
      for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_LE(std::fabs(Y.data[i] - want[i]), 1e-14 * size[i] + 1e-300) << "element " << i;
      TaylorOptions many;
      many.threads = 5;
      many.check_symmetry = false;
      EXPECT_EQ(taylor(a.as_full, Hv, many).data, Y.data);
      if (symmetric) {
        EXPECT_EQ(taylor(a.as_packed, Hv, one).data, Y.data);
      }
    }
  }
}

TEST(Taylor, AddsTheValueLast) {
  const Arrays a = arrays(3, 2, 3, 3, true, 8);
  const std::vector<double> H = displacements(3, 50, 2);
  const std::int64_t H_dims[2] = {3, 50}, per_slot[2] = {3, 2}, per_row[2] = {3, 1};
  const std::vector<double> f0 = {1.5, -2, 0.25, 7, 1e-3, -4};
  const ArrayView Hv{H.data(), H_dims, 2}, slot_values{f0.data(), per_slot, 2},
      row_values{f0.data(), per_row, 2};
  const AnswerArray Y = taylor(a.as_packed, Hv);
  for (const ArrayView& v : {slot_values, row_values}) {
    TaylorOptions o;
    o.value = &v;
    const AnswerArray Yv = taylor(a.as_packed, Hv, o);
    for (std::int64_t p = 0; p < 50; ++p)
      for (std::int64_t r = 0; r < 6; ++r) {
        const double f = v.dims[1] == 2 ? f0[r] : f0[r % 3];
        ASSERT_EQ(Yv.data[r + 6 * p], Y.data[r + 6 * p] + f);
      }
  }
}

// E[eps_i1 ... eps_iL] for eps ~ N(0, Sigma): the sum over the pairings of the indices.
double isserlis(const std::vector<std::int64_t>& idx, const std::vector<double>& S,
                std::int64_t n) {
  if (idx.empty()) return 1;
  if (idx.size() % 2 == 1) return 0;
  double sum = 0;
  for (std::size_t m = 1; m < idx.size(); ++m) {
    std::vector<std::int64_t> rest;
    for (std::size_t i = 1; i < idx.size(); ++i)
      if (i != m) rest.push_back(idx[i]);
    sum += S[idx[0] + idx[m] * n] * isserlis(rest, S, n);
  }
  return sum;
}

// Mean [rows] and covariance [N4, N4, slots] from the pairings over full tensors.
void pairing_moments(const Arrays& a, const std::vector<double>& S, std::vector<double>& mean,
                     std::vector<double>& cov) {
  const std::int64_t rows = a.N4 * a.slots, n = a.n;
  mean.assign(static_cast<std::size_t>(rows), 0.0);
  cov.assign(static_cast<std::size_t>(a.N4 * rows), 0.0);
  auto D = [&](int j, std::int64_t r, std::int64_t f) {
    return a.full[j - 1][r + f * rows] / std::tgamma(j + 1.0);
  };
  for (int j = 1; j <= a.k; ++j)
    for (std::int64_t f = 0; f < power(n, j); ++f) {
      const double e = isserlis(digits(f, n, j), S, n);
      for (std::int64_t r = 0; r < rows; ++r)
        mean[r] += D(j, r, f) * e;
    }
  for (int j = 1; j <= a.k; ++j)
    for (int l = 1; l <= a.k; ++l)
      for (std::int64_t f = 0; f < power(n, j); ++f)
        for (std::int64_t g = 0; g < power(n, l); ++g) {
          std::vector<std::int64_t> idx = digits(f, n, j), more = digits(g, n, l);
          idx.insert(idx.end(), more.begin(), more.end());
          const double e = isserlis(idx, S, n);
          if (e == 0) continue;
          for (std::int64_t v = 0; v < a.slots; ++v)
            for (std::int64_t s = 0; s < a.N4; ++s)
              for (std::int64_t t = 0; t < a.N4; ++t)
                cov[t + a.N4 * (s + a.N4 * v)] +=
                    D(j, t + a.N4 * v, f) * D(l, s + a.N4 * v, g) * e;
        }
  for (std::int64_t v = 0; v < a.slots; ++v)
    for (std::int64_t s = 0; s < a.N4; ++s)
      for (std::int64_t t = 0; t < a.N4; ++t)
        cov[t + a.N4 * (s + a.N4 * v)] -= mean[t + a.N4 * v] * mean[s + a.N4 * v];
}

TEST(Moments, MatchIsserlisPairingsForFullAndRankDeficientSigma) {
  const std::int64_t n = 3;
  // Sigma = B B' with B [3, 3] and [3, 1].
  const std::vector<double> B3 = {0.5, 0.1, -0.2, 0.3, 0.4, 0.1, -0.1, 0.2, 0.6};
  std::vector<std::vector<double>> sigmas;
  for (std::int64_t m : {3, 1}) {
    std::vector<double> S(9, 0.0);
    for (std::int64_t i = 0; i < n; ++i)
      for (std::int64_t j = 0; j < n; ++j)
        for (std::int64_t c = 0; c < m; ++c)
          S[i + j * n] += B3[i + c * n] * B3[j + c * n];
    sigmas.push_back(S);
  }
  const std::int64_t S_dims[2] = {n, n};
  for (bool symmetric : {true, false})
    for (const std::vector<double>& S : sigmas)
      for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE(::testing::Message() << "order " << k << (symmetric ? " symmetric" : " full"));
        const Arrays a = arrays(3, 2, n, k, symmetric, 21 + k);
        std::vector<double> mean, cov;
        pairing_moments(a, S, mean, cov);
        MomentsOptions o;
        o.check_symmetry = false;
        const MomentsResult r = moments(a.as_full, ArrayView{S.data(), S_dims, 2}, o);
        ASSERT_EQ(r.mean.dims, (std::vector<std::int64_t>{3, 2}));
        ASSERT_EQ(r.spread.dims, (std::vector<std::int64_t>{3, 3, 2}));
        double scale = 0;
        for (double c : cov)
          scale = std::max(scale, std::fabs(c));
        for (std::size_t i = 0; i < mean.size(); ++i)
          EXPECT_NEAR(r.mean.data[i], mean[i], 1e-13 * (1 + std::fabs(mean[i])));
        for (std::size_t i = 0; i < cov.size(); ++i)
          EXPECT_NEAR(r.spread.data[i], cov[i], 1e-13 * scale);
        o.output = MomentOutput::variance;
        o.threads = 3;
        const MomentsResult v = moments(a.as_full, ArrayView{S.data(), S_dims, 2}, o);
        EXPECT_EQ(v.mean.data, r.mean.data);
        for (std::int64_t slot = 0; slot < 2; ++slot)
          for (std::int64_t t = 0; t < 3; ++t)
            EXPECT_EQ(v.spread.data[t + 3 * slot], r.spread.data[t + 3 * (t + 3 * slot)]);
        if (symmetric) {
          EXPECT_EQ(moments(a.as_packed, ArrayView{S.data(), S_dims, 2}).spread.data,
                    r.spread.data);
        }
      }
}

TEST(Moments, TheSameBitsForEveryThreadCount) {
  const Arrays a = arrays(45, 2, 6, 4, true, 3);
  std::vector<double> S(36, 0.01);
  for (int i = 0; i < 6; ++i)
    S[i * 7] = 0.1 + 0.01 * i;
  const std::int64_t S_dims[2] = {6, 6};
  MomentsOptions o;
  o.threads = 1;
  const MomentsResult one = moments(a.as_packed, ArrayView{S.data(), S_dims, 2}, o);
  for (int threads : {2, 4, 7}) {
    o.threads = threads;
    const MomentsResult many = moments(a.as_packed, ArrayView{S.data(), S_dims, 2}, o);
    EXPECT_EQ(many.mean.data, one.mean.data);
    EXPECT_EQ(many.spread.data, one.spread.data);
  }
}

TEST(Answers, EmptyExtentsGiveEmptyOrZeroResults) {
  // {N4, slots, N5, P}: no rows, no slots, no variables, no points.
  for (const auto& c : std::vector<std::vector<std::int64_t>>{
           {0, 2, 3, 4}, {2, 0, 3, 4}, {2, 3, 0, 4}, {2, 3, 3, 0}}) {
    const Arrays a = arrays(c[0], c[1], c[2], 3, true, 4);
    const std::vector<double> H(static_cast<std::size_t>(c[2] * c[3]), 0.5),
        S(static_cast<std::size_t>(c[2] * c[2]), 0.0);
    const std::int64_t H_dims[2] = {c[2], c[3]}, S_dims[2] = {c[2], c[2]};
    const AnswerArray Y = taylor(a.as_packed, ArrayView{H.data(), H_dims, 2});
    EXPECT_EQ(Y.dims, (std::vector<std::int64_t>{c[0], c[1], c[3]}));
    const MomentsResult m = moments(a.as_full, ArrayView{S.data(), S_dims, 2});
    EXPECT_EQ(m.spread.dims, (std::vector<std::int64_t>{c[0], c[0], c[1]}));
    for (double y : Y.data)
      EXPECT_EQ(y, 0.0);
    for (double x : m.spread.data)
      EXPECT_EQ(x, 0.0);
  }
}

void expect_error(const std::function<void()>& call, const std::string& id,
                  const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no error, expected " << id;
  } catch (const Error& e) {
    EXPECT_EQ(e.id(), id);
    EXPECT_NE(std::string(e.what()).find(text), std::string::npos) << e.what();
  }
}

TEST(Answers, RefuseViewsTheHostsNeverMake) {
  const Arrays a = arrays(2, 1, 3, 2, true, 1);
  const std::vector<double> H(6, 0.0), S = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::int64_t H_dims[2] = {3, 2}, negative[2] = {3, -2}, S_dims[2] = {3, 3};
  const ArrayView Hv{H.data(), H_dims, 2};
  expect_error([&] { taylor(a.as_packed, ArrayView{nullptr, H_dims, 2}); }, "varnholt:taylor:inputType",
               "H has no data");
  expect_error([&] { taylor(a.as_packed, ArrayView{H.data(), negative, 2}); }, "varnholt:taylor:shape",
               "H has a negative extent");
  expect_error([&] { taylor({}, Hv); }, "varnholt:taylor:arrayCount", "holds 0");
  std::vector<ArrayView> no_data = a.as_packed;
  no_data[1].data = nullptr;
  expect_error([&] { taylor(no_data, Hv); }, "varnholt:taylor:inputType", "D{2} has no data");
  expect_error([&] { moments(no_data, ArrayView{S.data(), S_dims, 2}); },
               "varnholt:moments:inputType", "D{2} has no data");
  const std::vector<double> indefinite = {1, 0, 0, 0, -1e-3, 0, 0, 0, 1};
  expect_error([&] { moments(a.as_packed, ArrayView{indefinite.data(), S_dims, 2}); },
               "varnholt:moments:indefinite", "eigenvalue -0.001");
  // Within rounding of zero: a semidefinite matrix, taken as it is.
  const std::vector<double> rounding = {1, 0, 0, 0, -1e-17, 0, 0, 0, 1};
  EXPECT_NO_THROW(moments(a.as_packed, ArrayView{rounding.data(), S_dims, 2}));
}

// Results too large for any machine here, or whose extents overflow, are refused before they
// are allocated (the views' data, a single element, is never read).
TEST(Answers, ResultsThatCannotFitAreRefusedBeforeAllocation) {
  const double none = 1;
  const std::int64_t big = std::int64_t{1} << 21, huge = std::int64_t{1} << 40;
  const std::int64_t rows_dims[3] = {big, 1, 1}, one[2] = {1, 1}, points[2] = {1, big},
                     overflowing[3] = {huge, huge, 0}, empty_H[2] = {0, 1},
                     empty_S[2] = {0, 0};
  const std::vector<ArrayView> tall = {{&none, rows_dims, 3}}, wide = {{&none, overflowing, 3}};
  const ArrayView scalar{&none, one, 2}, H{&none, points, 2}, no_points{&none, empty_H, 2},
      Sigma0{&none, empty_S, 2};
  // Y [2^21, 1, 2^21] and a covariance [2^21, 2^21]: 32 TiB each.
  expect_error([&] { taylor(tall, H); }, "varnholt:taylor:outOfMemory",
               "they take 35184372088832 bytes");
  expect_error([&] { moments(tall, scalar); }, "varnholt:moments:outOfMemory",
               "they take 35184388866048 bytes");  // and the mean's
  // N4 * slots = 2^80 rows of an empty D1.
  expect_error([&] { taylor(wide, no_points); }, "varnholt:taylor:outOfMemory",
               "1099511627776 rows, 1099511627776 slots");
  expect_error([&] { moments(wide, Sigma0); }, "varnholt:moments:outOfMemory",
               "1099511627776 rows, 1099511627776 slots");
}

// A count named beyond the cap runs the cap, as propagate's does (the plan of a call of a
// 32768 items of points, whose data is not read; the rule moments shares).
TEST(Answers, ThreadsNamedBeyondTheCapRunTheCap) {
  const double none = 1;
  const std::int64_t D1_dims[3] = {1, 1, 1}, H_dims[2] = {1, 120 << 15};
  TaylorOptions t;
  t.threads = 19999;
  const engine::TaylorPlan p =
      engine::plan_taylor(std::vector<ArrayView>{{&none, D1_dims, 3}}.data(), 1,
                          ArrayView{&none, H_dims, 2}, t);
  EXPECT_EQ(p.context.threads, kMaxThreads);
  EXPECT_EQ(engine::answer_context(1e12, 1 << 20, 19999).threads, kMaxThreads);
}

}  // namespace
}  // namespace varnholt::testing

// The answers from the arrays through the C++ interface: Taylor polynomials against a plain sum
// over every ordered tuple of full arrays, moments against Isserlis' pairings of Sigma over full
// tensors and, at every order to the highest, against the Gaussian moments of the polynomial's
// monomials (Isserlis' recursion over exponents) and the one-variable closed form (no whitening,
// no Hermite basis in either), the same bits for every thread count and for a symmetric array in
// either layout, and the errors before anything is computed.
#include "varnholt/answers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/taylor.hpp"
#include "kernel_common/threads.hpp"
#include "tests/support/fixtures.hpp"
#include "varnholt/max_order.hpp"

namespace varnholt::testing {
namespace {

// D = {D1..Dk}, Dj [N4, slots, n^j] full (symmetric or not) or packed, held with its views.
struct Arrays {
  // A row of the flattened arrays is r = t + N4 * slot, so every Dj is read as a column-major
  // matrix of N4 * slots rows with one column per tuple. Entry j - 1 of the members below belongs
  // to Dj.
  std::int64_t N4, slots, n;
  int k;
  std::vector<double> full[kMaxOrder], packed[kMaxOrder];
  std::vector<std::int64_t> full_dims[kMaxOrder], packed_dims[kMaxOrder];
  // The views point into the vectors above. Moving an Arrays keeps those buffers, but the views of
  // a copy would still point at the source's storage, so pass it by reference and keep it alive
  // while a view is in use.
  std::vector<ArrayView> as_full, as_packed;
};

// The same seed gives the same arrays within one standard library; the distributions may draw
// other values in another, so the tests compare against references computed from these arrays and
// not against stored numbers.
Arrays arrays(std::int64_t N4, std::int64_t slots, std::int64_t n, int k, bool symmetric,
              std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> value(-1, 1);
  Arrays a{N4, slots, n, k, {}, {}, {}, {}, {}, {}};
  const std::int64_t rows = N4 * slots;
  for (int j = 1; j <= k; ++j) {
    // The packed layout has one column per sorted tuple, C(n + j - 1, j) of them: for n = 3 and j
    // = 2 that is 6, where the full layout has 9.
    const std::int64_t columns = sorted_tuple_count(n, j);
    std::vector<double>& P = a.packed[j - 1];
    std::vector<double>& F = a.full[j - 1];
    P.resize(static_cast<std::size_t>(rows * columns));
    for (double& x : P)
      x = value(random);
    F.resize(static_cast<std::size_t>(rows * power(n, j)));
    // With symmetric set, the full array is the packed one expanded, so both layouts describe the
    // same polynomial. Otherwise the full array gets its own draws and the packed one is unrelated
    // to it, and comparing results across the layouts would mean nothing.
    if (symmetric) {
      unpack_symmetric(P.data(), rows, n, j, F.data());
    } else {
      for (double& x : F)
        x = value(random);
    }
    a.full_dims[j - 1] = {N4, slots, power(n, j)};
    a.packed_dims[j - 1] = {N4, slots, columns};
  }
  // The views are taken once the vectors have their final sizes, because a later resize could move
  // the storage they point to.
  for (int j = 0; j < k; ++j) {
    a.as_full.push_back({a.full[j].data(), a.full_dims[j].data(), 3});
    a.as_packed.push_back({a.packed[j].data(), a.packed_dims[j].data(), 3});
  }
  return a;
}

// Every ordered tuple of order j in flat order (first index fastest), as digits.
std::vector<std::int64_t> digits(std::int64_t flat, std::int64_t n, int j) {
  std::vector<std::int64_t> d(static_cast<std::size_t>(j));
  // The remainder gives the fastest index first: with n = 3 and j = 2, flat 5 gives d = {2, 1},
  // since 5 = 2 + 1 * 3.
  for (int m = 0; m < j; ++m, flat /= n)
    d[m] = flat % n;
  return d;
}

// Y(r, p) summed over every ordered tuple of the full arrays in long double, and the sum of
// |terms| for the rounding bound.
void plain_taylor(const Arrays& a, const std::vector<double>& H, std::int64_t P,
                  std::vector<double>& Y, std::vector<double>& size) {
  const std::int64_t rows = a.N4 * a.slots;
  std::vector<long double> sum(static_cast<std::size_t>(rows * P), 0.0L);
  size.assign(sum.size(), 0.0);
  for (std::int64_t p = 0; p < P; ++p)
    for (int j = 1; j <= a.k; ++j) {
      // This is j!, which the sum over ordered tuples needs: the product h0 h1 is met twice at
      // order two, as (0, 1) and as (1, 0), and the division by 2 leaves the mean of the two
      // entries as its coefficient.
      const long double factorial = std::tgamma(j + 1.0L);
      for (std::int64_t f = 0; f < power(a.n, j); ++f) {
        long double monomial = 1;
        for (std::int64_t i : digits(f, a.n, j))
          monomial *= H[i + p * a.n];
        for (std::int64_t r = 0; r < rows; ++r) {
          const long double term = a.full[j - 1][r + f * rows] * monomial / factorial;
          sum[r + p * rows] += term;
          // Terms of both signs can nearly cancel, and the rounding error then follows the size of
          // the terms and not that of the sum. The caller's tolerance is therefore a multiple of
          // this total.
          size[r + p * rows] += static_cast<double>(std::fabs(term));
        }
      }
    }
  Y.assign(sum.begin(), sum.end());
}

// The result is [n, P] column-major, so point p starts at H[p * n].
std::vector<double> displacements(std::int64_t n, std::int64_t P, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal(0, 0.4);
  std::vector<double> H(static_cast<std::size_t>(n * P));
  for (double& h : H)
    h = normal(random);
  return H;
}

// The shape of one set of arrays, shared by the Taylor test and the thread-count test of the
// moments.
struct Case {
  std::int64_t N4, slots, n;
  int k;
};

TEST(Taylor, MatchesThePlainSumOverEveryOrderedTupleAndKeepsItsBits) {
  for (const Case c : {Case{1, 1, 1, 4}, Case{3, 2, 3, 4}, Case{2, 3, 5, 3}, Case{20, 1, 2, 4},
                       Case{5, 4, 4, 2}, Case{1, 1, 6, 1}, Case{2, 1, 1, kMaxOrder},
                       Case{3, 2, 2, kMaxOrder}, Case{2, 1, 3, 8}, Case{17, 1, 4, 6},
                       Case{1, 2, 5, 5}}) {
    SCOPED_TRACE(::testing::Message() << c.N4 << " rows, " << c.slots << " slots, N5 " << c.n
                                    << ", order " << c.k);
    // The reference costs rows * n^j * P terms at order j, so the higher orders get fewer points.
    // For 17 rows, n = 4 and j = 6 it is already 17 * 4096 * 125, about 8.7 million terms.
    const std::int64_t P = c.k <= 4 ? 301 : 125;
    const std::vector<double> H = displacements(c.n, P, 11);
    const std::int64_t H_dims[2] = {c.n, P};
    const ArrayView Hv{H.data(), H_dims, 2};
    for (bool symmetric : {false, true}) {
      const Arrays a = arrays(c.N4, c.slots, c.n, c.k, symmetric, 5);
      std::vector<double> want, size;
      plain_taylor(a, H, P, want, size);
      TaylorOptions one;
      one.threads = 1;
      // The first pass uses arrays that are not symmetric. Their polynomial is still well defined,
      // because the entries of permuted tuples multiply the same monomial.
      one.check_symmetry = false;
      const AnswerArray Y = taylor(a.as_full, Hv, one);
      ASSERT_EQ(Y.dims, (std::vector<std::int64_t>{c.N4, c.slots, P}));
      // The small constant keeps the bound positive where every term is zero. A NaN fails too,
      // since no comparison with it holds.
      for (std::size_t i = 0; i < want.size(); ++i)
        ASSERT_LE(std::fabs(Y.data[i] - want[i]), 1e-14 * size[i] + 1e-300) << "element " << i;
      TaylorOptions many;
      many.threads = 5;
      many.check_symmetry = false;
      // No tolerance here: the vectors are compared element by element with ==, so a sum taken in
      // another order by another number of threads fails even if it is off in the last place
      // alone.
      EXPECT_EQ(taylor(a.as_full, Hv, many).data, Y.data);
      if (symmetric) {
        EXPECT_EQ(taylor(a.as_packed, Hv, one).data, Y.data);
      }
    }
  }
}

// The value has to enter as one final addition to the finished sum. Started from the value
// instead, the sum would round differently, and the exact comparison below would fail for some
// elements.
TEST(Taylor, AddsTheValueLast) {
  const Arrays a = arrays(3, 2, 3, 3, true, 8);
  const std::vector<double> H = displacements(3, 50, 2);
  // Both shapes view the same six numbers: [3, 2] holds one value per row and slot, while [3, 1]
  // uses the first three and repeats them for every slot.
  const std::int64_t H_dims[2] = {3, 50}, per_slot[2] = {3, 2}, per_row[2] = {3, 1};
  const std::vector<double> f0 = {1.5, -2, 0.25, 7, 1e-3, -4};
  const ArrayView Hv{H.data(), H_dims, 2}, slot_values{f0.data(), per_slot, 2},
      row_values{f0.data(), per_row, 2};
  const AnswerArray Y = taylor(a.as_packed, Hv);
  for (const ArrayView& v : {slot_values, row_values}) {
    TaylorOptions o;
    // The option holds a pointer to the view, so the view must outlive the call; here it is the
    // loop's own element.
    o.value = &v;
    const AnswerArray Yv = taylor(a.as_packed, Hv, o);
    for (std::int64_t p = 0; p < 50; ++p)
      for (std::int64_t r = 0; r < 6; ++r) {
        // Flat row r = 4 is row 1 of slot 1. It takes f0[4] = 1e-3 from the per-slot values, but
        // f0[4 % 3] = f0[1] = -2 from the per-row ones.
        const double f = v.dims[1] == 2 ? f0[r] : f0[r % 3];
        ASSERT_EQ(Yv.data[r + 6 * p], Y.data[r + 6 * p] + f);
      }
  }
}

// E[eps_i1 ... eps_iL] for eps ~ N(0, Sigma): the sum over the pairings of the indices.
double isserlis(const std::vector<std::int64_t>& idx, const std::vector<double>& S,
                std::int64_t n) {
  if (idx.empty()) return 1;
  // An odd number of indices cannot be paired off completely, so the expectation of a centred
  // Gaussian product is zero.
  if (idx.size() % 2 == 1) return 0;
  double sum = 0;
  // The first index is paired with each later one in turn and the rest is handled by recursion,
  // which meets every pairing once. Four indices give 3 pairings and eight give 105, so this
  // reference suits low orders.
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
  // Entry (r, f) of Dj with its 1 / j! included, so that the loops below can run over ordered
  // tuples with no further weights.
  auto D = [&](int j, std::int64_t r, std::int64_t f) {
    return a.full[j - 1][r + f * rows] / std::tgamma(j + 1.0);
  };
  for (int j = 1; j <= a.k; ++j)
    for (std::int64_t f = 0; f < power(n, j); ++f) {
      const double e = isserlis(digits(f, n, j), S, n);
      for (std::int64_t r = 0; r < rows; ++r)
        mean[r] += D(j, r, f) * e;
    }
  // This gathers the raw second moments E[p_t p_s], by multiplying every term of one row with
  // every term of the other. Rows are paired within a slot only, which is why the result is [N4,
  // N4, slots] and has no entries across slots.
  for (int j = 1; j <= a.k; ++j)
    for (int l = 1; l <= a.k; ++l)
      for (std::int64_t f = 0; f < power(n, j); ++f)
        for (std::int64_t g = 0; g < power(n, l); ++g) {
          std::vector<std::int64_t> idx = digits(f, n, j), more = digits(g, n, l);
          idx.insert(idx.end(), more.begin(), more.end());
          const double e = isserlis(idx, S, n);
          // Every odd j + l ends here, which skips the three row loops for about half of the order
          // pairs.
          if (e == 0) continue;
          for (std::int64_t v = 0; v < a.slots; ++v)
            for (std::int64_t s = 0; s < a.N4; ++s)
              for (std::int64_t t = 0; t < a.N4; ++t)
                cov[t + a.N4 * (s + a.N4 * v)] +=
                    D(j, t + a.N4 * v, f) * D(l, s + a.N4 * v, g) * e;
        }
  // Up to here cov holds second moments. The product of the means comes off last, and the means
  // must be complete by then.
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
  // With m = 1 only the first column of B3 is used, and Sigma has rank one. Its first element is
  // 0.5^2 = 0.25, against 0.25 + 0.09 + 0.01 = 0.35 with all three columns.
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
        // The covariances are held to a bound relative to the largest of them, since a small entry
        // may be the difference of much larger terms. The means get an absolute part in their
        // bound, because at order one they are exactly zero.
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
        // The variance has to be the diagonal of the covariance to the bit, here also with another
        // thread count. For t = 1 in slot 1, element 1 + 3 = 4 of the variance is element 1 + 3 *
        // (1 + 3) = 13 of the covariance.
        for (std::int64_t slot = 0; slot < 2; ++slot)
          for (std::int64_t t = 0; t < 3; ++t)
            EXPECT_EQ(v.spread.data[t + 3 * slot], r.spread.data[t + 3 * (t + 3 * slot)]);
        if (symmetric) {
          EXPECT_EQ(moments(a.as_packed, ArrayView{S.data(), S_dims, 2}).spread.data,
                    r.spread.data);
        }
      }
}

// E[x^alpha] for x ~ N(0, Sigma) in long double by Isserlis' recursion on the first index in use,
// E[x_i x^beta] = sum over j of Sigma(i, j) beta_j E[x^(beta - e_j)], memoised by exponents.
class GaussianMoments {
 public:
  // S is kept by reference and must outlive this object. The memo is valid for that one Sigma, so
  // changing S between calls would mix moments of two distributions.
  GaussianMoments(const std::vector<double>& S, std::int64_t n) : S_(S), n_(n) {}
  long double operator()(std::vector<int> alpha) {
    const auto known = memo_.find(alpha);
    if (known != memo_.end()) return known->second;
    std::int64_t i = 0;
    while (i < n_ && alpha[i] == 0)
      ++i;
    long double e = 0;
    // No exponent is left, so this is E[1] = 1. An odd total degree needs no case of its own: it
    // comes down to a single x_i, for which beta is all zero, the loop adds nothing and e stays 0.
    if (i == n_) {
      e = 1;
    } else {
      std::vector<int> beta = alpha;
      --beta[i];
      // For alpha = (2, 2), i is 0 and beta is (1, 2). The sum is S00 * 1 * E[x1^2] + S01 * 2 *
      // E[x0 x1], which gives S00 S11 + 2 S01^2.
      for (std::int64_t j = 0; j < n_; ++j)
        if (beta[j] > 0) {
          std::vector<int> gamma = beta;
          --gamma[j];
          e += static_cast<long double>(S_[i + j * n_]) * beta[j] * (*this)(gamma);
        }
    }
    // alpha is moved from only here, after its last use as the source of beta.
    memo_.emplace(std::move(alpha), e);
    return e;
  }

 private:
  const std::vector<double>& S_;
  std::int64_t n_;
  std::map<std::vector<int>, long double> memo_;
};

// The polynomial of every row as exponents -> coefficients [rows]: the terms of every ordered
// tuple of the full arrays, Dj / j!, gathered by the exponents of their monomial.
std::map<std::vector<int>, std::vector<long double>> monomial_coefficients(const Arrays& a) {
  const std::int64_t rows = a.N4 * a.slots;
  std::map<std::vector<int>, std::vector<long double>> c;
  for (int j = 1; j <= a.k; ++j) {
    const long double factorial = std::tgamma(j + 1.0L);
    for (std::int64_t f = 0; f < power(a.n, j); ++f) {
      std::vector<int> alpha(static_cast<std::size_t>(a.n), 0);
      for (std::int64_t i : digits(f, a.n, j))
        ++alpha[i];
      // Tuples that are permutations of each other land on the same exponents: (0, 1) and (1, 0)
      // both give {1, 1}, whose coefficient becomes (D2(0, 1) + D2(1, 0)) / 2. For an array that
      // is not symmetric, this is its symmetric part.
      std::vector<long double>& to = c[alpha];
      // The first tuple with these exponents sets the coefficients to zero; for later ones the
      // size is already right and the resize leaves the sums alone.
      to.resize(static_cast<std::size_t>(rows), 0.0L);
      for (std::int64_t r = 0; r < rows; ++r)
        to[r] += a.full[j - 1][r + f * rows] / factorial;
    }
  }
  return c;
}

// Mean [rows], covariance [N4, N4, slots] and the size of the mean's terms from the moments of
// the monomials: E p = sum c_alpha E x^alpha, E p_t p_s = sum c_alpha c_beta E x^(alpha+beta).
void monomial_moments(const Arrays& a, const std::vector<double>& S, std::vector<double>& mean,
                      std::vector<double>& cov, std::vector<double>& mean_size) {
  const std::int64_t rows = a.N4 * a.slots, N4 = a.N4;
  const auto c = monomial_coefficients(a);
  GaussianMoments E(S, a.n);
  std::vector<long double> m(static_cast<std::size_t>(rows), 0.0L);
  std::vector<long double> second(static_cast<std::size_t>(N4 * rows), 0.0L);
  mean_size.assign(static_cast<std::size_t>(rows), 0.0);
  // Working on monomials instead of tuples keeps the double loop short: for n = 2 up to order four
  // there are 2 + 3 + 4 + 5 = 14 of them against 30 ordered tuples. E is one object for the whole
  // loop, so its memo serves all the pairs.
  for (const auto& [alpha, ca] : c) {
    const long double e = E(alpha);
    for (std::int64_t r = 0; r < rows; ++r) {
      m[r] += ca[r] * e;
      mean_size[r] += static_cast<double>(std::fabs(ca[r] * e));
    }
    for (const auto& [beta, cb] : c) {
      std::vector<int> sum = alpha;
      for (std::int64_t i = 0; i < a.n; ++i)
        sum[i] += beta[i];
      const long double eab = E(sum);
      for (std::int64_t v = 0; v < a.slots; ++v)
        for (std::int64_t s = 0; s < N4; ++s)
          for (std::int64_t t = 0; t < N4; ++t)
            second[t + N4 * (s + N4 * v)] += ca[t + N4 * v] * cb[s + N4 * v] * eab;
    }
  }
  mean.assign(m.begin(), m.end());
  cov.resize(second.size());
  for (std::int64_t v = 0; v < a.slots; ++v)
    for (std::int64_t s = 0; s < N4; ++s)
      for (std::int64_t t = 0; t < N4; ++t) {
        const std::int64_t i = t + N4 * (s + N4 * v);
        // The subtraction is done in long double and rounded once. Rounding the second moment and
        // the means first would lose digits wherever the variance is small beside the squared
        // mean.
        cov[i] = static_cast<double>(second[i] - m[t + N4 * v] * m[s + N4 * v]);
      }
}

// Sigma = B B' for the first `rank` columns of a fixed B [n, n], symmetric to the bit.
std::vector<double> low_rank_sigma(std::int64_t n, std::int64_t rank, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> value(-0.6, 0.6);
  std::vector<double> B(static_cast<std::size_t>(n * n)), S(static_cast<std::size_t>(n * n), 0.0);
  for (double& x : B)
    x = value(random);
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j <= i; ++j) {
      for (std::int64_t c = 0; c < rank; ++c)
        S[i + j * n] += B[i + c * n] * B[j + c * n];
      // Copying the element makes both triangles identical, with no reliance on two separate sums
      // rounding alike.
      S[j + i * n] = S[i + j * n];
    }
  return S;
}

TEST(Moments, MatchTheGaussianMomentsOfTheMonomialsAtEveryOrder) {
  struct MomentCase {
    std::int64_t N4, slots, n, rank;
    int k;
    bool symmetric;
  };
  for (const MomentCase c :
       {MomentCase{3, 2, 2, 2, kMaxOrder, true}, MomentCase{2, 1, 2, 1, kMaxOrder - 1, false},
        MomentCase{2, 2, 3, 3, 8, true}, MomentCase{3, 1, 3, 2, 7, false},
        MomentCase{2, 1, 4, 4, 6, true}, MomentCase{2, 1, 4, 3, 5, false},
        MomentCase{4, 1, 3, 3, 4, true}}) {
    SCOPED_TRACE(::testing::Message() << "N5 " << c.n << ", rank " << c.rank << ", order "
                                    << c.k << (c.symmetric ? " symmetric" : " full"));
    // Where the case is not symmetric, only the full arrays are used further down; the packed ones
    // hold other values.
    const Arrays a = arrays(c.N4, c.slots, c.n, c.k, c.symmetric, 40 + c.k);
    const std::vector<double> S = low_rank_sigma(c.n, c.rank, c.n + c.rank);
    std::vector<double> mean, cov, mean_size;
    monomial_moments(a, S, mean, cov, mean_size);
    const std::int64_t S_dims[2] = {c.n, c.n};
    const ArrayView Sv{S.data(), S_dims, 2};
    MomentsOptions unchecked;
    unchecked.check_symmetry = false;  // a value per ordered tuple, read through its symmetric part
    const MomentsResult r = moments(a.as_full, Sv, unchecked);
    double scale = 0;
    for (double x : cov)
      scale = std::max(scale, std::fabs(x));
    // The bound follows the sum of the absolute terms from monomial_moments, so a mean that
    // cancels to nearly nothing is not held to an accuracy its terms cannot give.
    for (std::size_t i = 0; i < mean.size(); ++i)
      EXPECT_NEAR(r.mean.data[i], mean[i], 1e-12 * mean_size[i] + 1e-300) << "mean " << i;
    for (std::size_t i = 0; i < cov.size(); ++i)
      EXPECT_NEAR(r.spread.data[i], cov[i], 1e-12 * scale) << "covariance " << i;
    if (c.symmetric) {
      const MomentsResult p = moments(a.as_packed, Sv);
      EXPECT_EQ(p.mean.data, r.mean.data);
      EXPECT_EQ(p.spread.data, r.spread.data);
    }
  }
}

TEST(Moments, OneVariableMonomialsHaveTheirClosedForm) {
  // p(x) = x^K / K! for x ~ N(0, s): E x^(2q) = (2q - 1)!! s^q, so
  // mean = (K - 1)!! s^(K/2) / K! (K even), variance = (2K - 1)!! s^K / K!^2 - mean^2.
  const double s = 0.7;
  const std::int64_t one[2] = {1, 1};
  const ArrayView Sv{&s, one, 2};
  // The callers pass odd arguments: 5 gives 5 * 3 = 15, and 1 gives the empty product 1.
  auto double_factorial = [](int odd) {
    long double f = 1;
    for (int i = odd; i > 1; i -= 2)
      f *= i;
    return f;
  };
  for (int K = 1; K <= kMaxOrder; ++K) {
    SCOPED_TRACE(::testing::Message() << "order " << K);
    const std::vector<double> zero = {0}, ones = {1};
    const std::int64_t dims[3] = {1, 1, 1};
    // With one variable an array of any order has a single column, so these extents fit all K
    // arrays and both layouts. The lower orders share one zero, and only the last view is pointed
    // at the one.
    std::vector<ArrayView> D(static_cast<std::size_t>(K), ArrayView{zero.data(), dims, 3});
    D[K - 1].data = ones.data();
    const long double factorial = std::tgamma(K + 1.0L);
    // For K = 2 the mean is 1 * 0.7 / 2 = 0.35, and the variance below is 3 * 0.49 / 4 - 0.35^2 =
    // 0.245.
    const long double mean =
        K % 2 == 0 ? double_factorial(K - 1) * std::pow(0.7L, K / 2) / factorial : 0.0L;
    const long double variance =
        double_factorial(2 * K - 1) * std::pow(0.7L, K) / (factorial * factorial) - mean * mean;
    MomentsOptions o;
    o.output = MomentOutput::variance;
    const MomentsResult r = moments(D, Sv, o);
    // For odd K the expected mean and the tolerance are both zero, so the computed mean must be
    // exactly zero.
    EXPECT_NEAR(r.mean.data[0], static_cast<double>(mean), 1e-14 * std::fabs(mean));
    EXPECT_NEAR(r.spread.data[0], static_cast<double>(variance), 1e-14 * variance);
  }
}

TEST(Moments, TheSameBitsForEveryThreadCountAndOrderTruncates) {
  for (const Case c : {Case{45, 2, 6, 4}, Case{21, 2, 3, 8}, Case{19, 1, 2, kMaxOrder}}) {
    SCOPED_TRACE(::testing::Message() << "N5 " << c.n << ", order " << c.k);
    const Arrays a = arrays(c.N4, c.slots, c.n, c.k, true, 3);
    // Sigma is 0.01 times the all-ones matrix plus a positive diagonal, which makes it positive
    // definite for every n.
    std::vector<double> S(static_cast<std::size_t>(c.n * c.n), 0.01);
    for (int i = 0; i < c.n; ++i)
      S[i * (c.n + 1)] = 0.1 + 0.01 * i;
    const std::int64_t S_dims[2] = {c.n, c.n};
    const ArrayView Sv{S.data(), S_dims, 2};
    MomentsOptions o;
    o.threads = 1;
    const MomentsResult one = moments(a.as_packed, Sv, o);
    for (int threads : {2, 4, 7}) {
      o.threads = threads;
      const MomentsResult many = moments(a.as_packed, Sv, o);
      EXPECT_EQ(many.mean.data, one.mean.data);
      EXPECT_EQ(many.spread.data, one.spread.data);
    }
    // Lowering the order must give the same bits as leaving out the last array. o still asks for
    // seven threads while the second call uses the default options, so this comparison too must
    // not depend on the thread count.
    o.order = c.k - 1;
    const std::vector<ArrayView> fewer(a.as_packed.begin(), a.as_packed.end() - 1);
    const MomentsResult truncated = moments(a.as_packed, Sv, o), given = moments(fewer, Sv);
    EXPECT_EQ(truncated.mean.data, given.mean.data);
    EXPECT_EQ(truncated.spread.data, given.spread.data);
  }
}

TEST(Answers, EmptyExtentsGiveEmptyOrZeroResults) {
  // {N4, slots, N5, P}: no rows, no slots, no variables, no points.
  for (const auto& c : std::vector<std::vector<std::int64_t>>{
           {0, 2, 3, 4}, {2, 0, 3, 4}, {2, 3, 0, 4}, {2, 3, 3, 0}}) {
    const Arrays a = arrays(c[0], c[1], c[2], 3, true, 4);
    // Sigma is the zero matrix, which fixes the variables at zero. The covariance is then zero
    // even in the case without points, where the arrays themselves are not empty.
    const std::vector<double> H(static_cast<std::size_t>(c[2] * c[3]), 0.5),
        S(static_cast<std::size_t>(c[2] * c[2]), 0.0);
    const std::int64_t H_dims[2] = {c[2], c[3]}, S_dims[2] = {c[2], c[2]};
    const AnswerArray Y = taylor(a.as_packed, ArrayView{H.data(), H_dims, 2});
    EXPECT_EQ(Y.dims, (std::vector<std::int64_t>{c[0], c[1], c[3]}));
    const MomentsResult m = moments(a.as_full, ArrayView{S.data(), S_dims, 2});
    EXPECT_EQ(m.spread.dims, (std::vector<std::int64_t>{c[0], c[0], c[1]}));
    // Values are present here only for N5 = 0, where the sum has no terms and the 2 * 3 * 4
    // results are zero. In the other cases an extent of Y is zero and the loop does not run.
    for (double y : Y.data)
      EXPECT_EQ(y, 0.0);
    for (double x : m.spread.data)
      EXPECT_EQ(x, 0.0);
  }
}

// Checks the exact identifier but only a part of the message. An exception of another type is not
// caught here and fails the test through the framework.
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
  // The views themselves are usable, so the count alone is what gets refused.
  const std::vector<ArrayView> too_many(kMaxOrder + 1, a.as_packed[0]);
  expect_error([&] { moments(too_many, ArrayView{S.data(), S_dims, 2}); },
               "varnholt:moments:arrayCount",
               "arrays {D1, ..., Dk}; it holds " + std::to_string(kMaxOrder + 1) + ".");
  TaylorOptions beyond;
  beyond.order = 3;
  expect_error([&] { taylor(a.as_packed, Hv, beyond); }, "varnholt:taylor:optionValue",
               "Order must be a whole number from 1 to 2 (the arrays given); it is 3");
  // The vector copy duplicates the views and not the numbers, so clearing a pointer here leaves
  // a.as_packed intact. Messages count the arrays from one: index 1 is D{2}.
  std::vector<ArrayView> no_data = a.as_packed;
  no_data[1].data = nullptr;
  expect_error([&] { taylor(no_data, Hv); }, "varnholt:taylor:inputType", "D{2} has no data");
  expect_error([&] { moments(no_data, ArrayView{S.data(), S_dims, 2}); },
               "varnholt:moments:inputType", "D{2} has no data");
  // An empty array of many long extents: its shape is shown as far as it fits.
  std::vector<std::int64_t> long_extents(kMaxOrder + 2, std::int64_t{1} << 50);
  // The zero extent makes the array empty whatever the others are. Each of those is 2^50 =
  // 1125899906842624, and the expected text stops after three of them, leaving open where the
  // message is cut.
  long_extents[0] = 0;
  std::vector<ArrayView> cut = a.as_packed;
  cut[1] = ArrayView{H.data(), long_extents.data(), kMaxOrder + 2};
  expect_error([&] { taylor(cut, Hv); }, "varnholt:taylor:shape",
               "it is [0, 1125899906842624, 1125899906842624, 1125899906842624, ");
  // The matrix is diagonal, so its eigenvalues can be read off: -1e-3 beside a largest of 1 is far
  // beyond rounding.
  const std::vector<double> indefinite = {1, 0, 0, 0, -1e-3, 0, 0, 0, 1};
  expect_error([&] { moments(a.as_packed, ArrayView{indefinite.data(), S_dims, 2}); },
               "varnholt:moments:indefinite", "eigenvalue -0.001");
  // Within rounding of zero: a semidefinite matrix, taken as it is.
  const std::vector<double> rounding = {1, 0, 0, 0, -1e-17, 0, 0, 0, 1};
  EXPECT_NO_THROW(moments(a.as_packed, ArrayView{rounding.data(), S_dims, 2}));
}

TEST(Answers, RefuseAWorkspaceBeyondMemoryBeforeAllocatingIt) {
  // Packed arrays of order twelve over 100 variables: small results, but C(111, 12) ~ 1.1e15
  // sorted tuples to list. The views' data are never read: the plans refuse first.
  const std::int64_t n = 100;
  // Each view declares its full extents over this single double, so reading any element past the
  // first would run out of bounds.
  const double never_read = 0;
  std::vector<std::vector<std::int64_t>> dims;
  for (int j = 1; j <= kMaxOrder; ++j)
    dims.push_back({1, 1, sorted_tuple_count(n, j)});
  std::vector<ArrayView> D;
  for (const auto& d : dims)
    D.push_back({&never_read, d.data(), 3});
  std::vector<double> S(static_cast<std::size_t>(n * n), 0.0), H(static_cast<std::size_t>(n), 0.0);
  for (std::int64_t i = 0; i < n; ++i)
    S[i * (n + 1)] = 1;
  const std::int64_t S_dims[2] = {n, n}, H_dims[2] = {n, 1};
  expect_error([&] { moments(D, ArrayView{S.data(), S_dims, 2}); }, "varnholt:moments:outOfMemory",
               "Not enough memory for the results and the workspace: they take ");
  expect_error([&] { taylor(D, ArrayView{H.data(), H_dims, 2}); }, "varnholt:taylor:outOfMemory",
               "Not enough memory for the results and the workspace: they take ");
}

// Results too large for any machine here, or whose extents overflow, are refused before they
// are allocated (the views' data, a single element, is never read).
TEST(Answers, ResultsThatCannotFitAreRefusedBeforeAllocation) {
  const double none = 1;
  // 2^40 * 2^40 = 2^80 wraps to 0 in 64 bits, so an unchecked product would pass for an array with
  // no rows. The third extent of 0 leaves D1 without elements, and the extents of the results are
  // the only ground for refusal.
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
  // The covariance takes 2^42 * 8 = 35184372088832 bytes and the mean another 2^21 * 8 = 16777216,
  // which add up to the number in the message.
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
  // 120 << 15 is 3932160 points, so the plan has enough work to want far more threads than the cap
  // allows.
  const std::int64_t D1_dims[3] = {1, 1, 1}, H_dims[2] = {1, 120 << 15};
  TaylorOptions t;
  t.threads = 19999;
  // Only the plan is made, so nothing is evaluated at these points. The temporary vector of views
  // ends with this statement, and afterwards only the thread count is read from p.
  const engine::TaylorPlan p =
      engine::plan_taylor(std::vector<ArrayView>{{&none, D1_dims, 3}}.data(), 1,
                          ArrayView{&none, H_dims, 2}, t);
  EXPECT_EQ(p.context.threads, kMaxThreads);
  EXPECT_EQ(engine::answer_context(1e12, 1 << 20, 19999).threads, kMaxThreads);
}

}  // namespace
}  // namespace varnholt::testing

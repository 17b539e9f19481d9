// The eigendecomposition behind the Gaussian factor: every instruction-set path and thread count
// against a plain reference (one loop per formula, each rotation applied to Q at once) bit for
// bit, a decomposition that is right, the interrupt hook polled while it runs, and moments that
// keep their value when Sigma is scaled anywhere from 1e-300 to 1e300.
#include "engine/symmetric_eigen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

#include "engine/gaussian_factor.hpp"
#include "varnholt/answers.hpp"
#include "varnholt/interrupt.hpp"

namespace varnholt::testing {
namespace {

using Matrix = std::vector<double>;  // [n, n] column-major

double norm2(const double* x, std::int64_t len) {
  double scale = 0;
  for (std::int64_t i = 0; i < len; ++i)
    scale = std::max(scale, std::fabs(x[i]));
  if (scale == 0) return 0;
  double sum = 0;
  for (std::int64_t i = 0; i < len; ++i)
    sum = sum + (x[i] / scale) * (x[i] / scale);
  return scale * std::sqrt(sum);
}

double pythag(double a, double b) {
  const double x = std::fabs(a), y = std::fabs(b);
  if (x > y) return x * std::sqrt(1 + (y / x) * (y / x));
  return y == 0 ? 0 : y * std::sqrt(1 + (x / y) * (x / y));
}

// The reference: Householder steps as written (p = g A v, w = p - (g v'p / 2) v,
// A - (v w' + w v')), Q = H_0 ... H_{n-3} from the right, the tridiagonal form reversed where it
// grades down, then QL sweeps with every rotation applied to Q's columns at once.
void plain_decompose(std::int64_t n, Matrix A, std::vector<double>& d, Matrix& Q) {
  auto a = [&](std::int64_t i, std::int64_t j) -> double& { return A[i + j * n]; };
  std::vector<double> e(n, 0.0), g(n, 0.0), p(n), w(n);
  for (std::int64_t k = 0; k + 2 < n; ++k) {
    double* x = &a(k + 1, k);
    const double sigma = norm2(x, n - k - 1);
    if (sigma == 0) continue;
    const double alpha = x[0] >= 0 ? -sigma : sigma;
    g[k] = 1 / (sigma * (sigma + std::fabs(x[0])));
    x[0] = x[0] - alpha;
    e[k] = alpha;
    for (std::int64_t i = k + 1; i < n; ++i) {
      double sum = 0;
      for (std::int64_t j = k + 1; j < n; ++j)
        sum = sum + a(i, j) * a(j, k);
      p[i] = g[k] * sum;
    }
    double vp = 0;
    for (std::int64_t i = k + 1; i < n; ++i)
      vp = vp + a(i, k) * p[i];
    const double K = 0.5 * (g[k] * vp);
    for (std::int64_t i = k + 1; i < n; ++i)
      w[i] = p[i] - K * a(i, k);
    for (std::int64_t j = k + 1; j < n; ++j)
      for (std::int64_t i = k + 1; i < n; ++i)
        a(i, j) = a(i, j) - (a(i, k) * w[j] + w[i] * a(j, k));
  }
  d.assign(n, 0.0);
  for (std::int64_t k = 0; k < n; ++k)
    d[k] = a(k, k);
  if (n >= 2) e[n - 2] = a(n - 1, n - 2);
  Q.assign(n * n, 0.0);
  for (std::int64_t i = 0; i < n; ++i)
    Q[i + i * n] = 1;
  for (std::int64_t k = n - 3; k >= 0; --k) {
    if (g[k] == 0) continue;
    std::vector<double> t(n, 0.0);
    for (std::int64_t j = k + 1; j < n; ++j)
      for (std::int64_t i = k + 1; i < n; ++i)
        t[j] = t[j] + Q[i + j * n] * a(i, k);
    for (std::int64_t j = k + 1; j < n; ++j)
      for (std::int64_t i = k + 1; i < n; ++i)
        Q[i + j * n] = Q[i + j * n] - t[j] * (g[k] * a(i, k));
  }
  // Graded down from the top: in reverse order.
  if (n >= 2 && std::fabs(d[n - 1]) < std::fabs(d[0])) {
    std::reverse(d.begin(), d.end());
    std::reverse(e.begin(), e.begin() + (n - 1));
    const Matrix unreversed = Q;
    for (std::int64_t j = 0; j < n; ++j)
      std::copy_n(&unreversed[(n - 1 - j) * n], n, &Q[j * n]);
  }
  for (std::int64_t l = 0; l < n; ++l)
    for (;;) {
      std::int64_t m = l;
      for (; m < n - 1; ++m) {
        const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        if (std::fabs(e[m]) + dd == dd) break;
      }
      if (m == l) break;
      double gg = (d[l + 1] - d[l]) / (2 * e[l]);
      double r = pythag(gg, 1);
      gg = d[m] - d[l] + e[l] / (gg + (gg >= 0 ? r : -r));
      double s = 1, c = 1, q = 0;
      bool underflow = false;
      for (std::int64_t i = m - 1; i >= l; --i) {
        const double f = s * e[i], b = c * e[i];
        r = pythag(f, gg);
        e[i + 1] = r;
        if (r == 0) {
          d[i + 1] = d[i + 1] - q;
          e[m] = 0;
          underflow = true;
          break;
        }
        s = f / r;
        c = gg / r;
        gg = d[i + 1] - q;
        r = (d[i] - gg) * s + 2 * c * b;
        q = s * r;
        d[i + 1] = gg + q;
        gg = c * r - b;
        for (std::int64_t row = 0; row < n; ++row) {
          const double right = Q[row + (i + 1) * n], left = Q[row + i * n];
          Q[row + (i + 1) * n] = s * left + c * right;
          Q[row + i * n] = c * left - s * right;
        }
      }
      if (underflow) continue;
      d[l] = d[l] - q;
      e[l] = gg;
      e[m] = 0;
    }
}

// Symmetric [n, n] of rank `rank` (B B' / n, B Gaussian), its largest magnitude near one; with
// `zero_column`, the second row and column are zero, so a reflection is skipped.
Matrix test_matrix(std::int64_t n, std::int64_t rank, bool zero_column, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> normal(0, 1);
  Matrix B(n * rank), S(n * n, 0.0);
  for (double& b : B)
    b = normal(random);
  if (zero_column && n > 1)
    for (std::int64_t c = 0; c < rank; ++c)
      B[1 + c * n] = 0;
  for (std::int64_t j = 0; j < n; ++j)
    for (std::int64_t i = 0; i <= j; ++i) {
      double sum = 0;
      for (std::int64_t c = 0; c < rank; ++c)
        sum += B[i + c * n] * B[j + c * n];
      S[i + j * n] = S[j + i * n] = sum / static_cast<double>(n);
    }
  return S;
}

TEST(SymmetricEigen, EveryPathAndThreadCountHasThePlainReferencesBitsAndIsRight) {
  struct Case {
    std::int64_t n, rank;
    bool zero_column;
  };
  // Sizes around the 32-row blocks of the rotations; rank-deficient and diagonal-blocked ones.
  for (const Case c : {Case{1, 1, false}, Case{2, 2, false}, Case{3, 1, false}, Case{5, 5, true},
                       Case{33, 33, false}, Case{70, 12, true}, Case{130, 130, false}}) {
    SCOPED_TRACE(::testing::Message() << "n " << c.n << ", rank " << c.rank);
    const Matrix S = test_matrix(c.n, c.rank, c.zero_column, 7 + c.n);
    std::vector<double> want_lambda;
    Matrix want_Q;
    plain_decompose(c.n, S, want_lambda, want_Q);
    // Q diag(lambda) Q' = S to rounding.
    for (std::int64_t j = 0; j < c.n; ++j)
      for (std::int64_t i = 0; i < c.n; ++i) {
        double sum = 0;
        for (std::int64_t k = 0; k < c.n; ++k)
          sum += want_Q[i + k * c.n] * want_lambda[k] * want_Q[j + k * c.n];
        ASSERT_NEAR(sum, S[i + j * c.n], 1e-13) << i << ", " << j;
      }
    for (Isa isa : {Isa::portable, Isa::avx2, Isa::avx512})
      for (int threads : {1, 3}) {
        SCOPED_TRACE(::testing::Message()
                     << isa_name(runnable(isa)) << ", " << threads << " threads");
        Matrix A = S, Q;
        std::vector<double> lambda;
        engine::symmetric_eigen("moments", c.n, A.data(), lambda, Q, call_context(isa, threads));
        EXPECT_EQ(lambda, want_lambda);
        EXPECT_EQ(Q, want_Q);
      }
  }
}

int g_polls = 0;
void count_poll() {
  ++g_polls;
}
void interrupt() {
  throw std::runtime_error("interrupted");
}

TEST(SymmetricEigen, PollsTheInterruptHookWhileItRuns) {
  const std::int64_t n = 300;
  const Matrix S = test_matrix(n, n, false, 3);
  {
    // About n^3 / 3 elements changed by the reflections, as many by forming Q, more by the
    // rotations: a poll about every 2^20 of them.
    InterruptPollScope poll(&count_poll);
    g_polls = 0;
    engine::gaussian_factor("moments", S.data(), n, 1);
    EXPECT_GE(g_polls, n * n * n / (1 << 20));
  }
  InterruptPollScope poll(&interrupt);
  EXPECT_THROW(engine::gaussian_factor("moments", S.data(), n, 1), std::runtime_error);
}

// D1, D2 of order two over two variables at scale s: Sigma = s S, D1 / sqrt(s), D2 / s, so that
// the mean and covariance of the polynomial are those of s = 1.
struct Scaled {
  std::vector<double> D1, D2, Sigma;
};
Scaled scaled(const std::vector<double>& S, double s) {
  const double root = std::sqrt(s);
  // Two rows, one slot: D1 [2, 1, 2], D2 [2, 1, 4] (full, symmetric).
  Scaled x{{1 / root, 0.3 / root, 1 / root, -0.7 / root},
           {0.5 / s, 0.2 / s, 0.25 / s, -1 / s, 0.25 / s, -1 / s, 2 / s, 0.4 / s},
           {}};
  for (double v : S)
    x.Sigma.push_back(s * v);
  return x;
}

MomentsResult moments_at(const std::vector<double>& S, double s) {
  const Scaled x = scaled(S, s);
  const std::int64_t D1_dims[3] = {2, 1, 2}, D2_dims[3] = {2, 1, 4}, S_dims[2] = {2, 2};
  return moments({{x.D1.data(), D1_dims, 3}, {x.D2.data(), D2_dims, 3}},
                 ArrayView{x.Sigma.data(), S_dims, 2});
}

TEST(Moments, TheSameAnswerAtEveryScaleOfSigma) {
  const double scales[] = {1e-300, 1e-200, 1e-155, 1e-100, 0.37, 1e100, 1e154, 1e155, 1e250, 1e300};
  // Positive definite, and of rank one.
  for (const std::vector<double>& S :
       {std::vector<double>{1, 0.9, 0.9, 1}, std::vector<double>{1, 1, 1, 1}}) {
    const MomentsResult one = moments_at(S, 1);
    double largest = 0;
    for (double x : one.spread.data)
      largest = std::max(largest, std::fabs(x));
    for (double s : scales) {
      SCOPED_TRACE(::testing::Message() << "Sigma = " << s << " * [" << S[0] << " " << S[1] << "; "
                                        << S[2] << " " << S[3] << "]");
      const MomentsResult r = moments_at(S, s);
      for (std::size_t i = 0; i < one.mean.data.size(); ++i)
        EXPECT_NEAR(r.mean.data[i], one.mean.data[i], 1e-13 * std::fabs(one.mean.data[i]));
      for (std::size_t i = 0; i < one.spread.data.size(); ++i)
        EXPECT_NEAR(r.spread.data[i], one.spread.data[i], 1e-13 * largest);
    }
  }
  // The variance of D1 = [1 1] / sqrt(s) alone: 3.8 at every scale.
  for (double s : scales) {
    const std::vector<double> D1 = {1 / std::sqrt(s), 1 / std::sqrt(s)},
                              Sigma = {s, 0.9 * s, 0.9 * s, s};
    const std::int64_t D1_dims[3] = {1, 1, 2}, S_dims[2] = {2, 2};
    const MomentsResult r = moments({{D1.data(), D1_dims, 3}}, ArrayView{Sigma.data(), S_dims, 2});
    EXPECT_NEAR(r.spread.data[0], 3.8, 1e-14) << "s = " << s;
  }
  // Indefinite at every scale.
  for (double s : scales) {
    const std::vector<double> Sigma = {s, 2 * s, 2 * s, s};
    const std::int64_t S_dims[2] = {2, 2};
    const Scaled x = scaled({1, 0, 0, 1}, s);
    const std::int64_t D1_dims[3] = {2, 1, 2};
    try {
      moments({{x.D1.data(), D1_dims, 3}}, ArrayView{Sigma.data(), S_dims, 2});
      ADD_FAILURE() << "no error at s = " << s;
    } catch (const Error& e) {
      EXPECT_EQ(e.id(), "varnholt:moments:indefinite") << "s = " << s;
    }
  }
}

}  // namespace
}  // namespace varnholt::testing

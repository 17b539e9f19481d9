#include "engine/symmetric_eigen.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "compute/team.hpp"
#include "engine/derivative_arrays.hpp"
#include "engine/eigen_loops.hpp"
#include "varnholt/interrupt.hpp"

namespace varnholt::engine {

namespace {

// Matrices are [n, n] column-major: a(i, j) = A[i + j * n].
//
// The loops over a column or a block of rows, where every element runs the same operations
// independently of the others, are those of the instruction set's path (eigen_loops.hpp).

// Polls the interrupt hook once about every million elements changed (well under a millisecond).
class Poller {
 public:
  void add(std::int64_t work) {
    work_ += work;
    if (work_ < kWorkPerPoll) return;
    work_ = 0;
    poll_interrupt();
  }

 private:
  static constexpr std::int64_t kWorkPerPoll = std::int64_t{1} << 20;
  std::int64_t work_ = 0;
};

// sqrt(a^2 + b^2) without overflow or underflow of the squares.
double pythag(double a, double b) {
  const double x = std::fabs(a), y = std::fabs(b);
  if (x > y) {
    const double q = y / x;
    return x * std::sqrt(1 + q * q);
  }
  if (y == 0) return 0;
  const double q = x / y;
  return y * std::sqrt(1 + q * q);
}

// The 2-norm of x [len]: its largest magnitude times the root of the sum, in order, of the squares
// of the elements divided by it.
double norm2(const double* x, std::int64_t len) {
  double scale = 0;
  for (std::int64_t i = 0; i < len; ++i)
    scale = std::max(scale, std::fabs(x[i]));
  if (scale == 0) return 0;
  double sum = 0;
  for (std::int64_t i = 0; i < len; ++i) {
    const double q = x[i] / scale;
    sum = sum + q * q;
  }
  return scale * std::sqrt(sum);
}

// The tridiagonal form T = Q' A Q of symmetric A by Householder reflections H_k = I - g_k v_k v_k'
// (k = 0..n-3) on the indices k+1..n-1, chosen so that H_k zeroes column k below its subdiagonal.
struct Tridiagonal {
  std::vector<double> d, e;  // d [n] the diagonal, e [n] (e[k] couples k and k+1; e[n-1] = 0)
  std::vector<double> g;     // [n]: g_k, zero where column k needs no reflection
  bool reversed = false;     // d and e in reverse order (below)
  // v_k lies in A(k+1:n, k), the reflected column below the diagonal, which it replaces.
};

// Reflector k from x = A(k+1:n, k), r = n-k-1 elements: v_k = x - alpha e_1 with alpha =
// -sign(x_0) ||x|| (the new subdiagonal element), g_k = 2 / (v_k' v_k) = 1 / (||x|| (||x|| +
// |x_0|)).
void reflector(std::int64_t n, std::int64_t k, double* A, Tridiagonal& t) {
  double* x = A + (k + 1) + k * n;
  const double sigma = norm2(x, n - k - 1);
  if (sigma == 0) {
    t.e[k] = 0;
    t.g[k] = 0;
    return;
  }
  const double alpha = x[0] >= 0 ? -sigma : sigma;
  t.g[k] = 1 / (sigma * (sigma + std::fabs(x[0])));
  x[0] = x[0] - alpha;
  t.e[k] = alpha;
}

// w_k = p - (g_k v_k' p / 2) v_k over the indices k+1..n-1, from p = g_k A v_k there.
void reflector_update(std::int64_t n, std::int64_t k, const double* A, const Tridiagonal& t,
                      double* p, double* w) {
  const double* v = A + (k + 1) + k * n;
  const std::int64_t r = n - k - 1;
  double vp = 0;
  for (std::int64_t i = 0; i < r; ++i)
    vp = vp + v[i] * p[k + 1 + i];
  const double K = 0.5 * (t.g[k] * vp);
  for (std::int64_t i = 0; i < r; ++i)
    w[k + 1 + i] = p[k + 1 + i] - K * v[i];
}

// The QL sweeps deflate from the top, and converge slowly where the matrix grades down from
// large to small elements (as the reduction of a rank-deficient matrix leaves it, rounding
// errors at the bottom): such a tridiagonal is taken in reverse order of its indices, which the
// columns of Q follow.
void reverse_if_graded_down(Tridiagonal& t) {
  const std::int64_t n = static_cast<std::int64_t>(t.d.size());
  if (n < 2 || !(std::fabs(t.d[n - 1]) < std::fabs(t.d[0]))) return;
  t.reversed = true;
  std::reverse(t.d.begin(), t.d.end());
  std::reverse(t.e.begin(), t.e.begin() + (n - 1));
}

// A [n, n] symmetric (overwritten) to its tridiagonal form. Step k applies H_k to the block
// B = A(k+1:n, k+1:n) as B - (v w' + w v'), each element as b - (v_i w_j + w_i v_j), a form that
// keeps B exactly symmetric. One pass over B per step: it updates column k+1, takes reflector
// k+1 from it, then updates each later column j and adds it, times v_{k+1}(j), to
// p = A v_{k+1} (sums over the columns in order), whose w the next step needs.
Tridiagonal tridiagonalize(const EigenLoops& loops, std::int64_t n, double* A, Poller& poller) {
  Tridiagonal t;
  t.d.assign(static_cast<std::size_t>(n), 0.0);
  t.e.assign(static_cast<std::size_t>(n), 0.0);
  t.g.assign(static_cast<std::size_t>(n), 0.0);
  if (n == 1) t.d[0] = A[0];
  std::vector<double> p(static_cast<std::size_t>(n)), w(static_cast<std::size_t>(n));
  auto a = [&](std::int64_t i, std::int64_t j) -> double& { return A[i + j * n]; };
  // Pass k (-1 first, where nothing is applied): H_k on column k+1, then reflector k+1, then H_k
  // on the later columns with p of reflector k+1.
  for (std::int64_t k = -1; k <= n - 3; ++k) {
    const bool apply = k >= 0 && t.g[k] != 0;
    const double* v = apply ? A + (k + 1) + k * n : nullptr;  // v[i - k - 1] is v_k(i)
    const std::int64_t c = k + 1;                             // the column reflected next
    if (apply)
      for (std::int64_t i = c; i < n; ++i)
        a(i, c) = a(i, c) - (v[i - c] * w[c] + w[i] * v[0]);
    t.d[c] = a(c, c);
    const bool next = c <= n - 3;
    if (next)
      reflector(n, c, A, t);
    else
      t.e[c] = a(c + 1, c);
    const bool accumulate = next && t.g[c] != 0;
    const double* u = A + (c + 1) + c * n;  // u[i - c - 1] is v_{k+1}(i)
    for (std::int64_t i = c + 1; i < n; ++i)
      p[i] = 0;
    for (std::int64_t j = c + 1; j < n; ++j) {
      loops.reflect_column(A + j * n + c + 1, apply ? v + 1 : nullptr, w.data() + c + 1,
                           apply ? v[j - c] : 0, w[j], p.data() + c + 1, u[j - c - 1], n - c - 1,
                           apply, accumulate);
      poller.add(n - c);
    }
    if (accumulate) {
      for (std::int64_t i = c + 1; i < n; ++i)
        p[i] = t.g[c] * p[i];
      reflector_update(n, c, A, t, p.data(), w.data());
    }
    if (!next) t.d[c + 1] = a(c + 1, c + 1);
  }
  reverse_if_graded_down(t);
  return t;
}

// Q = H_0 H_1 ... H_{n-3} [n, n], formed from the right, Q = H_k Q for k = n-3 down to 0, in
// W = Q' (column-major, so that the sums run along its columns): H_k changes
// W(k+1:n, k+1:n) by W(j, i) - t_j (g_k v_k(i)), t = W v_k. One pass over the block per
// reflector: it updates column i and adds it, times v_{k-1}(i), to t of reflector k-1 (column k,
// which H_k leaves as it is, first).
std::vector<double> form_q(const EigenLoops& loops, std::int64_t n, const double* A,
                           const Tridiagonal& t, Poller& poller) {
  std::vector<double> W(static_cast<std::size_t>(n * n), 0.0), s(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i)
    W[i + i * n] = 1;
  std::vector<double> next(static_cast<std::size_t>(n));
  auto v_of = [&](std::int64_t k) { return A + (k + 1) + k * n; };  // v_k(i) at [i - k - 1]
  for (std::int64_t k = n - 2; k >= 0; --k) {
    const bool apply = k <= n - 3 && t.g[k] != 0;
    const bool accumulate = k >= 1 && t.g[k - 1] != 0;
    const double* v = v_of(k);
    const double* u = accumulate ? v_of(k - 1) : nullptr;  // u[i - k] is v_{k-1}(i)
    if (accumulate)
      for (std::int64_t j = k; j < n; ++j)
        next[j] = 0 + W[j + k * n] * u[0];
    for (std::int64_t i = k + 1; i < n; ++i) {
      loops.q_column(W.data() + i * n + k, s.data() + k, apply ? t.g[k] * v[i - k - 1] : 0,
                     next.data() + k, accumulate ? u[i - k] : 0, n - k, apply, accumulate);
      poller.add(n - k);
    }
    if (accumulate) std::swap(s, next);
  }
  // Q = W', its columns in reverse order where the tridiagonal form is.
  std::vector<double> Q(static_cast<std::size_t>(n * n));
  for (std::int64_t j = 0; j < n; ++j) {
    const std::int64_t from = t.reversed ? n - 1 - j : j;
    for (std::int64_t i = 0; i < n; ++i)
      Q[i + j * n] = W[from + i * n];
  }
  return Q;
}

// The plane rotations of the QL sweeps, kept until applied to the columns of Q (RotationSweep).
class Rotations {
 public:
  void begin_sweep(std::int64_t hi) { sweeps_.push_back({hi, hi + 1, cs_.size()}); }
  void add(std::int64_t i, double c, double s) {
    sweeps_.back().lo = i;
    cs_.push_back(c);
    cs_.push_back(s);
  }
  std::size_t size() const { return cs_.size() / 2; }

  // Applies the kept sweeps in order to Q [n, n] and forgets them. Each row of Q is independent
  // of the others: a block of kRotationRows rows runs through every sweep while it is in the
  // near cache, and the blocks are shared among up to `threads` threads (the calling thread,
  // which polls, among them).
  void apply(const EigenLoops& loops, std::int64_t n, double* Q, int threads, Poller& poller) {
    std::vector<RotationSweep> sweeps;
    sweeps.reserve(sweeps_.size());
    for (const Sweep& w : sweeps_)
      sweeps.push_back({w.hi, w.lo, cs_.data() + w.first});
    const std::int64_t blocks = (n + kRotationRows - 1) / kRotationRows;
    const std::int64_t work = static_cast<std::int64_t>(size()),
                       count = static_cast<std::int64_t>(sweeps.size());
    compute::Team team(static_cast<int>(std::min<std::int64_t>(threads, blocks)));
    compute::ItemCounter counter;
    team.run([&](int member) {
      std::int64_t block;
      while (counter.claim(team, blocks, block)) {
        const std::int64_t r0 = block * kRotationRows;
        loops.rotate_rows(sweeps.data(), count, n, Q + r0, std::min(kRotationRows, n - r0));
        if (member == 0) poller.add(kRotationRows * work);
      }
    });
    sweeps_.clear();
    cs_.clear();
  }

 private:
  struct Sweep {
    std::int64_t hi, lo;
    std::size_t first;  // index of its first rotation's c in cs_
  };
  std::vector<Sweep> sweeps_;
  std::vector<double> cs_;  // c, s of each rotation, sweep after sweep
};

// The eigenvalues of the tridiagonal (d, e) into d by implicit QL sweeps with Wilkinson's shift,
// in a fixed order: the sweeps' rotations applied to the columns of Q [n, n], which become the
// eigenvectors.
void tridiagonal_ql(const EigenLoops& loops, const char* function, std::int64_t n,
                    std::vector<double>& d, std::vector<double>& e, double* Q, int threads,
                    Poller& poller) {
  // As many sweeps as 30 per value, in all, before the call gives up.
  const std::int64_t most_sweeps = 30 * n;
  std::int64_t sweeps = 0;
  // Rotations kept before they are applied: about 16 million rotated elements of Q each time.
  const std::size_t batch = static_cast<std::size_t>(std::max<std::int64_t>(1, (1 << 24) / n));
  Rotations rotations;
  for (std::int64_t l = 0; l < n; ++l) {
    for (;;) {
      std::int64_t m = l;
      for (; m < n - 1; ++m) {
        const double dd = std::fabs(d[m]) + std::fabs(d[m + 1]);
        if (std::fabs(e[m]) + dd == dd) break;
      }
      if (m == l) break;
      if (++sweeps > most_sweeps)
        fail(function, "notConverged",
             "The eigendecomposition of Sigma did not converge (eigenvalue %lld of %lld).",
             static_cast<long long>(l + 1), static_cast<long long>(n));
      double g = (d[l + 1] - d[l]) / (2 * e[l]);
      double r = pythag(g, 1);
      g = d[m] - d[l] + e[l] / (g + (g >= 0 ? r : -r));
      double s = 1, c = 1, p = 0;
      bool underflow = false;
      rotations.begin_sweep(m - 1);
      for (std::int64_t i = m - 1; i >= l; --i) {
        const double f = s * e[i], b = c * e[i];
        r = pythag(f, g);
        e[i + 1] = r;
        if (r == 0) {
          d[i + 1] = d[i + 1] - p;
          e[m] = 0;
          underflow = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2 * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
        rotations.add(i, c, s);
      }
      if (rotations.size() >= batch) rotations.apply(loops, n, Q, threads, poller);
      poller.add(m - l);
      if (underflow) continue;
      d[l] = d[l] - p;
      e[l] = g;
      e[m] = 0;
    }
  }
  rotations.apply(loops, n, Q, threads, poller);
}

}  // namespace

const EigenLoops& eigen_loops(const CallContext& context) {
  static PathTable<EigenLoops> paths = VARNHOLT_PATHS(eigen_loops);
  return path_for(paths, context);
}

void symmetric_eigen(const char* function, std::int64_t n, double* A, std::vector<double>& lambda,
                     std::vector<double>& Q, const CallContext& context) {
  const EigenLoops& loops = eigen_loops(context);
  const int threads = context.threads;
  Poller poller;
  Tridiagonal t = tridiagonalize(loops, n, A, poller);
  Q = form_q(loops, n, A, t, poller);
  tridiagonal_ql(loops, function, n, t.d, t.e, Q.data(), threads, poller);
  lambda = std::move(t.d);
}

}  // namespace varnholt::engine

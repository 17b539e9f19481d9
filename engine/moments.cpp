#include "engine/moments.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "compute/block_product.hpp"
#include "compute/buffer.hpp"
#include "compute/team.hpp"
#include "engine/answer_function.hpp"
#include "kernel_common/sorted_tuples.hpp"

namespace varnholt::engine {

namespace {

// The options of varnholt_moments, in the order every host reads them.
enum MomentsOption { kMomentsOutput, kMomentsOrder, kMomentsThreads, kMomentsSymmetry };
constexpr Parameter kMomentsOptions[] = {
    {"Output", Kind::choice, 0, 0, 0, "covariance|variance", "optionValue", nullptr},
    kOrderOption,
    kThreadsOption,
    kSymmetryOption,
};
static_assert(std::size(kMomentsOptions) <= kMostOptions, "every host holds kMostOptions values");

// Rows per work item of the contractions: one 8-row vector of the AVX-512 path. A member's
// workspace, 8 * (C(n+3, 4) + m * (C(n+2, 3) + C(n+1, 2) + n)) doubles at order four, stays
// within a few megabytes.
constexpr std::int64_t kBlockRows = 8;
// The members' workspaces together take at most this many bytes where one member's allows: more
// members than fit run with fewer (2.8 MB each at n = m = 20 and order four, 1.4 GB at 100).
constexpr double kWorkspaceBytes = 4.0 * (1 << 30);

// Output columns per work item of the covariance products: one six-column tile of the block
// product, so that a slot of 64 rows gives eleven items.
constexpr std::int64_t kCovarianceColumns = 6;

// Everything a call shares among its members, set up on the calling thread.
//
// Step q of order j takes X_q, the tensor with its first q indices contracted with L (over m
// values, sorted) and its other j - q indices not yet (over n values, sorted), to X_{q+1}:
//   X_{q+1}[B + (b), A'] = sum over a of L[a, b] X_q[B, A' + (a)],
// for every sorted B, b >= last(B) (so that B + (b) is sorted) and sorted A'. For fixed B the
// sums over a for every b and every A' are one block product: the row vectors X_q[B, A' + (a)]
// (a pointer table per step) against the columns b of L. X_{q+1}[B + (b), .] needs X_q[B, .]
// only, so the steps run depth first: the product of B writes the slab of X_{q+1} for every
// b >= last(B), [kBlockRows, Pn(j-q-1), m - last(B)] (A's rank fastest), and each B + (b) of
// the slab runs the next step from there before the slab is overwritten. A member keeps one slab
// per step, the deep ones small enough for near caches; the first reads the block's rows of S_j
// copied together, [kBlockRows, Pn(j)]. The last step writes E_j [rows, Pm(j)] at the ranks of
// B + (b), which are consecutive.
// Buffers are not zeroed (every element is written before it is read) and large ones are offered
// huge pages, as the fast kernel's workspace.
using compute::Buffer;
Buffer uninitialized(std::int64_t count) { return compute::buffer(count); }

struct Setup {
  std::int64_t n = 0, m = 0, rows = 0;
  int order = 0;
  common::SortedTuples tn, tm;
  const double* L = nullptr;
  const double* S[kMaxOrder + 1] = {};
  std::vector<double> S_storage[kMaxOrder + 1];
  Buffer E[kMaxOrder + 1];                // E_j [rows, Pm(j)], then A_j
  std::int64_t slab[kMaxOrder + 1] = {};  // offset of step q's input in a member's workspace
  // doubles of a member's workspace: the rows of S_j, the slabs
  std::int64_t member = 0;
  Buffer X;
  // table[j][q]: Pn(j-q-1) slices of n row vectors
  std::vector<const double*> table[kMaxOrder + 1][kMaxOrder];
  std::vector<double> weight;          // 1/alpha! of every column of orders 1..k in turn
  std::vector<const double*> columns;  // those columns of A_1..A_k
  std::int64_t T = 0;                  // their count
  Buffer weighted;                     // [T, rows]: weighted(a, r) = weight[a] A(r, a)
  // tr^q E_j of a block of rows, [kBlockRows, Pm(j - 2q)], at trace_at[j][q] in a member's
  // trace workspace of trace_member doubles.
  std::int64_t trace_at[kMaxOrder + 1][kMaxOrder / 2 + 1] = {};
  std::int64_t trace_member = 0;
  Buffer traces;
};

std::int64_t Pn(const Setup& s, int q) { return s.tn.count[q]; }
std::int64_t Pm(const Setup& s, int q) { return s.tm.count[q]; }

void build_tables(Setup& s) {
  for (int j = 1; j <= s.order; ++j)
    for (int q = 0; q < j; ++q) {
      const int k = j - q - 1;  // order of A'
      const std::int64_t slices = Pn(s, k);
      const double* base = s.X.get() + s.slab[q];
      const std::int64_t stride = kBlockRows;
      std::vector<const double*>& t = s.table[j][q];
      t.resize(static_cast<std::size_t>(slices * s.n));
      std::int32_t merged[kMaxOrder];
      for (std::int64_t a_prime = 0; a_prime < slices; ++a_prime)
        for (std::int32_t a = 0; a < s.n; ++a) {
          common::insert_index(s.tn.digits[k].data() + a_prime * k, k, a, merged);
          t[a_prime * s.n + a] = base + stride * s.tn.ranks.of_sorted(merged, k + 1);
        }
    }
}

Setup set_up(const MomentsPlan& plan, int members) {
  const DerivativeArrays& d = plan.d;
  Setup s;
  s.n = d.N5;
  s.m = plan.factor.m;
  s.rows = d.rows;
  s.order = d.order;
  s.L = plan.factor.L.data();
  s.tn = common::make_sorted_tuples(s.n, s.order);
  s.tm = common::make_sorted_tuples(s.m, s.order);
  for (int j = 1; j <= s.order; ++j) {
    s.S[j] = symmetric_part(d, j, s.tn, s.S_storage[j]);
    s.E[j] = uninitialized(s.rows * Pm(s, j));
  }
  s.member = kBlockRows * Pn(s, s.order);
  for (int q = 1; q < s.order; ++q) {
    s.slab[q] = s.member;
    s.member += kBlockRows * Pn(s, s.order - q) * s.m;
  }
  s.X = uninitialized(s.member * members);
  for (int j = 2; j <= s.order; ++j)
    for (int q = 1; 2 * q <= j; ++q) {
      s.trace_at[j][q] = s.trace_member;
      s.trace_member += kBlockRows * Pm(s, j - 2 * q);
    }
  s.traces = uninitialized(s.trace_member * members);
  build_tables(s);
  for (int j = 1; j <= s.order; ++j)
    for (std::int64_t r = 0; r < Pm(s, j); ++r) {
      s.weight.push_back(1 / common::index_factorials(s.tm.digits[j].data() + r * j, j));
      s.columns.push_back(s.E[j].get() + r * s.rows);
    }
  s.T = static_cast<std::int64_t>(s.weight.size());
  if (plan.output == MomentOutput::covariance)
    s.weighted = uninitialized(s.T * s.rows);
  return s;
}

// Step q of order j for B (q digits) and every later step below it: X_q[B, .] lies `at` doubles
// past the step's slab of member 0 (the member's own slab, at B's place in it).
void descend(Setup& s, int j, int q, const std::int32_t* B, std::int64_t at, std::int64_t t0,
             std::int64_t rows, std::int64_t shift, compute::BlockProductFn* product) {
  // Not reached (the last step returns below); the bound on q keeps every index provably in range.
  if (q >= j || q >= kMaxOrder) return;
  const std::int32_t low = q == 0 ? 0 : B[q - 1];
  std::int32_t next[kMaxOrder];
  std::copy_n(B, q, next);
  compute::BlockProduct b;
  b.rows = rows;
  b.K = s.n;
  b.in = s.table[j][q].data();
  b.in_offset = at;
  b.W = s.L + low * s.n;
  b.ldw = s.n;
  b.J = s.m - low;
  b.slices = Pn(s, j - q - 1);
  b.slice_out = kBlockRows;
  if (q + 1 == j) {
    next[q] = low;
    b.ostride = s.rows;
    b.out = s.E[j].get() + t0 + s.rows * s.tm.ranks.of_sorted(next, j);
    product(b);
    return;
  }
  b.ostride = kBlockRows * Pn(s, j - q - 1);
  b.out = s.X.get() + shift + s.slab[q + 1];
  product(b);
  for (std::int32_t c = low; c < s.m; ++c) {
    next[q] = c;
    descend(s, j, q + 1, next, shift + (c - low) * b.ostride, t0, rows, shift, product);
  }
}

// E_j of rows [t0, t0 + rows) from S_j, in the member's workspace.
void contract(Setup& s, int j, std::int64_t t0, std::int64_t rows, int member,
              compute::BlockProductFn* product) {
  if (s.m == 0) return;  // Sigma = 0: E_j has no element
  const std::int64_t shift = s.member * member;  // from member 0's workspace to this member's
  double* const own = s.X.get() + shift;
  for (std::int64_t r = 0; r < Pn(s, j); ++r)
    std::copy_n(s.S[j] + r * s.rows + t0, rows, own + r * kBlockRows);
  descend(s, j, 0, nullptr, shift, t0, rows, shift, product);
}

// T_q = tr^q E_j [rows, Pm(j - 2q)] from T_{q-1} (T_0 = E_j): for every sorted B of order
// j - 2q, T_q[B] = sum over c ascending of T_{q-1}[B + (c, c)], from zero. `from` holds rows
// [t0, t0 + rows) of T_{q-1} with its columns `from_stride` doubles apart; T_q is written at
// kBlockRows doubles a column.
void trace(const Setup& s, int order, const double* from, std::int64_t from_stride,
           std::int64_t rows, double* to) {
  std::int32_t once[kMaxOrder], twice[kMaxOrder];
  for (std::int64_t r = 0; r < Pm(s, order); ++r) {
    double* sum = to + r * kBlockRows;
    std::fill_n(sum, rows, 0.0);
    const std::int32_t* B = s.tm.digits[order].data() + r * order;
    for (std::int32_t c = 0; c < s.m; ++c) {
      common::insert_index(B, order, c, once);
      common::insert_index(once, order + 1, c, twice);
      const double* e = from + s.tm.ranks.of_sorted(twice, order + 2) * from_stride;
      for (std::int64_t i = 0; i < rows; ++i)
        sum[i] = sum[i] + e[i];
    }
  }
}

// 1 / (2^q q!): the weight of tr^q E_{i+2q} in A_i.
double trace_weight(int q) {
  double d = 1;
  for (int i = 1; i <= q; ++i)
    d *= 2.0 * i;
  return 1 / d;
}

// The Hermite coefficients of rows [t0, t0 + rows) in place of E_1..E_{k-2}, and the means:
//   A_i = E_i + sum over q = 1, 2, ... (i + 2q <= k) of tr^q E_{i+2q} / (2^q q!),
// summed left to right in q, and mean = A_0 (no E_0: the sum starts at its q = 1 term). Every
// trace is taken from the E_j before any of them is overwritten.
void hermite(Setup& s, std::int64_t t0, std::int64_t rows, int member, double* mean) {
  double* const own = s.traces.get() + s.trace_member * member;
  for (int j = 2; j <= s.order; ++j)
    for (int q = 1; 2 * q <= j; ++q) {
      const bool first = q == 1;
      const double* from = first ? s.E[j].get() + t0 : own + s.trace_at[j][q - 1];
      trace(s, j - 2 * q, from, first ? s.rows : kBlockRows, rows, own + s.trace_at[j][q]);
    }
  for (int i = 1; i + 2 <= s.order; ++i)
    for (int q = 1; i + 2 * q <= s.order; ++q) {
      const double w = trace_weight(q);
      for (std::int64_t r = 0; r < Pm(s, i); ++r) {
        double* a = s.E[i].get() + r * s.rows + t0;
        const double* t = own + s.trace_at[i + 2 * q][q] + r * kBlockRows;
        for (std::int64_t x = 0; x < rows; ++x)
          a[x] = a[x] + w * t[x];
      }
    }
  double sum[kBlockRows] = {};
  for (int q = 1; 2 * q <= s.order; ++q) {
    const double w = trace_weight(q);
    const double* t = own + s.trace_at[2 * q][q];
    for (std::int64_t x = 0; x < rows; ++x)
      sum[x] = q == 1 ? w * t[x] : sum[x] + w * t[x];
  }
  std::copy_n(sum, rows, mean + t0);
  // The mean has no term of the odd orders, but a NaN or an infinity there leaves it undefined:
  // NaN in, NaN out.
  for (int j = 1; j <= s.order; j += 2)
    for (std::int64_t r = 0; r < Pm(s, j); ++r) {
      const double* a = s.E[j].get() + r * s.rows + t0;
      for (std::int64_t x = 0; x < rows; ++x)
        if (!std::isfinite(a[x])) mean[t0 + x] = std::numeric_limits<double>::quiet_NaN();
    }
}

// variance(r) = sum over the columns a of A(r, a) * (weight[a] A(r, a)), or those weighted
// values stored for the covariance products, whose diagonal forms the same products in the same
// order.
void weigh(Setup& s, std::int64_t t0, std::int64_t rows, double* variance) {
  if (variance != nullptr) {
    double sum[kBlockRows] = {};
    for (std::int64_t a = 0; a < s.T; ++a) {
      const double* x = s.columns[a] + t0;
      for (std::int64_t i = 0; i < rows; ++i)
        sum[i] = sum[i] + x[i] * (s.weight[a] * x[i]);
    }
    std::copy_n(sum, rows, variance + t0);
    return;
  }
  double* w = s.weighted.get();
  for (std::int64_t i = 0; i < rows; ++i)
    for (std::int64_t a = 0; a < s.T; ++a)
      w[a + s.T * (t0 + i)] = s.weight[a] * s.columns[a][t0 + i];
}

// C(n+q-1, q) as a double.
double tuple_count(std::int64_t n, int q) {
  double c = 1;
  for (int i = 1; i <= q; ++i)
    c = c * static_cast<double>(n + i - 1) / i;
  return c;
}

// Multiply-adds of the contractions of every row.
double contraction_work(std::int64_t n, std::int64_t m, std::int64_t rows, int order) {
  double per_row = 0;
  for (int j = 1; j <= order; ++j)
    for (int q = 0; q < j; ++q)
      per_row += tuple_count(m, q + 1) * tuple_count(n, j - q - 1) * static_cast<double>(n);
  return per_row * static_cast<double>(rows);
}

// Doubles of one member's workspace (Setup::member and Setup::trace_member).
double member_doubles(std::int64_t n, std::int64_t m, int order) {
  double doubles = kBlockRows * tuple_count(n, order);
  for (int q = 1; q < order; ++q)
    doubles += kBlockRows * tuple_count(n, order - q) * static_cast<double>(m);
  for (int j = 2; j <= order; ++j)
    for (int q = 1; 2 * q <= j; ++q)
      doubles += kBlockRows * tuple_count(m, j - 2 * q);
  return doubles;
}

// Members of the contractions: the call's threads, at most one per block of rows, fewer where
// their workspaces would pass kWorkspaceBytes.
int contraction_members(const MomentsPlan& p) {
  const DerivativeArrays& d = p.d;
  const std::int64_t blocks = (d.rows + kBlockRows - 1) / kBlockRows;
  const std::int64_t wanted = std::min<std::int64_t>(p.context.threads, blocks);
  const double member_bytes = 8 * member_doubles(d.N5, p.factor.m, d.order);
  return static_cast<int>(
      std::max(1.0, std::min<double>(wanted, std::floor(kWorkspaceBytes / member_bytes))));
}

// Bytes run_moments allocates beside the outputs: the sorted tuples over n and m, the pointer
// tables of the steps, the copied symmetric parts of full arrays, E_j (and its weighted copy
// with the covariance), the columns' weights and pointers, the members' workspaces.
double workspace_bytes(const MomentsPlan& p) {
  const DerivativeArrays& d = p.d;
  const std::int64_t n = d.N5, m = p.factor.m;
  const double rows = static_cast<double>(d.rows);
  double bytes = sorted_tuple_bytes(n, d.order) + sorted_tuple_bytes(m, d.order), T = 0;
  for (int j = 1; j <= d.order; ++j) {
    for (int q = 0; q < j; ++q)
      bytes += 8 * tuple_count(n, j - q - 1) * static_cast<double>(n);
    if (j >= 2 && !d.packed[j]) bytes += 8 * rows * tuple_count(n, j);
    T += tuple_count(m, j);
  }
  const double copies = p.output == MomentOutput::covariance ? 2 : 1;
  return bytes + 8 * copies * rows * T + 16 * T + 8 * p.members * member_doubles(n, m, d.order);
}

}  // namespace

namespace {

// The options read against kMomentsOptions.
void set_options(const OptionValue v[], MomentsOptions& o) {
  o.output = v[kMomentsOutput].choice == 1 ? MomentOutput::variance : MomentOutput::covariance;
  o.order = static_cast<int>(v[kMomentsOrder].number);
  o.threads = static_cast<int>(v[kMomentsThreads].number);
  o.check_symmetry = v[kMomentsSymmetry].choice != 0;
}

}  // namespace

MomentsPlan plan_moments(const ArrayView* D, int count, const ArrayView& Sigma,
                         const MomentsOptions& o, Notation n) {
  MomentsPlan p;
  // An output that is none of the two (a C++ caller's cast, a C caller's name) is refused.
  if (o.output != MomentOutput::covariance && o.output != MomentOutput::variance)
    fail("moments", "optionValue", "%s must be 'covariance' or 'variance'.",
         name_in(n, "Output").text);
  p.d = read_derivative_arrays("moments", D, count, o.order, n);
  const DerivativeArrays& d = p.d;
  check_view("moments", "Sigma", Sigma);
  const std::int64_t square[2] = {d.N5, d.N5};
  if (effective_ndims(Sigma) != 2 || extent(Sigma, 0) != d.N5 || extent(Sigma, 1) != d.N5)
    fail("moments", "shape",
         "Sigma (the covariance of the displacement) must be %s = %s, N5 from %s %s; it is %s.",
         n == Notation::python ? "(N5, N5)" : "[N5, N5]", shape_of_extents(n, square, 2).text,
         cell_ref(n, "D", 1).text, shape_of(D[0], n).text, shape_of(Sigma, n).text);
  p.output = o.output;
  p.mean_dims[0] = d.N4;
  p.mean_dims[1] = d.slots;
  p.mean_count = d.rows;
  if (o.output == MomentOutput::variance) {
    p.spread_ndims = 2;
    p.spread_dims[0] = d.N4;
    p.spread_dims[1] = d.slots;
    p.spread_count = d.rows;
  } else {
    if (d.N4 > 0 && d.rows > INT64_MAX / 8 / d.N4)
      fail("moments", "outOfMemory", "Not enough memory for the covariance: %lld rows, %lld slots.",
           static_cast<long long>(d.N4), static_cast<long long>(d.slots));
    p.spread_ndims = 3;
    p.spread_dims[0] = d.N4;
    p.spread_dims[1] = d.N4;
    p.spread_dims[2] = d.slots;
    p.spread_count = d.N4 * d.rows;
  }
  check_results_fit("moments", __int128{8} * p.mean_count + __int128{8} * p.spread_count);
  if (o.check_symmetry) check_symmetric_arrays("moments", d);
  p.factor = gaussian_factor("moments", Sigma.data, d.N5, o.threads, n);
  // The call's work: the contractions, and the inner products of the covariance over the T
  // weighted columns; the phases share the call's threads, each at most one per item.
  double T = 0;
  for (int j = 1; j <= d.order; ++j)
    T += tuple_count(p.factor.m, j);
  const double covariance_work =
      o.output == MomentOutput::covariance ? T * static_cast<double>(d.N4 * d.rows) : 0;
  const std::int64_t blocks = (d.rows + kBlockRows - 1) / kBlockRows;
  const std::int64_t columns = (d.N4 + kCovarianceColumns - 1) / kCovarianceColumns * d.slots;
  p.context = answer_context(contraction_work(d.N5, p.factor.m, d.rows, d.order) + covariance_work,
                             std::max(blocks, columns), o.threads);
  p.members = contraction_members(p);
  check_workspace_fits(
      "moments",
      8.0 * static_cast<double>(p.mean_count) + 8.0 * static_cast<double>(p.spread_count),
      d.rows == 0 ? 0 : workspace_bytes(p));
  return p;
}

void run_moments(const MomentsPlan& plan, double* mean, double* spread) {
  const DerivativeArrays& d = plan.d;
  if (d.rows == 0) return;
  const std::int64_t blocks = (d.rows + kBlockRows - 1) / kBlockRows;
  const int members = plan.members;
  Setup s = set_up(plan, members);
  compute::BlockProductFn* const product = compute::product_path(plan.context).product;
  const bool variance = plan.output == MomentOutput::variance;

  {
    compute::Team team(members);
    compute::ItemCounter counter;
    team.run([&](int member) {
      std::int64_t block;
      while (counter.claim(team, blocks, block)) {
        const std::int64_t t0 = block * kBlockRows, rows = std::min(kBlockRows, d.rows - t0);
        for (int j = 1; j <= s.order; ++j)
          contract(s, j, t0, rows, member, product);
        hermite(s, t0, rows, member, mean);
        weigh(s, t0, rows, variance ? spread : nullptr);
        if (member == 0) plan.context.poll_interrupt();
      }
    });
  }
  if (variance) return;

  // covariance(t, c, v) for columns c of slot v and rows t up to the item's last column: rows
  // t of the slot against row c. The rest is mirrored from there.
  const std::int64_t N4 = d.N4, chunks = (N4 + kCovarianceColumns - 1) / kCovarianceColumns;
  const std::int64_t items = chunks * d.slots;
  const int cov_members = static_cast<int>(std::min<std::int64_t>(plan.context.threads, items));
  compute::Team team(cov_members);
  compute::ItemCounter counter;
  team.run([&](int member) {
    std::int64_t item;
    while (counter.claim(team, items, item)) {
      const std::int64_t v = item / chunks, c0 = (item % chunks) * kCovarianceColumns;
      compute::BlockProduct b;
      b.rows = std::min(N4, c0 + kCovarianceColumns);  // the rows above the diagonal, and it
      b.K = s.T;
      b.in = s.columns.data();
      b.in_offset = v * N4;
      b.W = s.weighted.get() + s.T * (v * N4 + c0);
      b.ldw = s.T;
      b.J = std::min(kCovarianceColumns, N4 - c0);
      b.out = spread + N4 * (v * N4 + c0);
      b.ostride = N4;
      product(b);
      if (member == 0) plan.context.poll_interrupt();
    }
  });
  // Exactly symmetric: the part below the diagonal from the part above.
  for (std::int64_t v = 0; v < d.slots; ++v) {
    double* C = spread + v * N4 * N4;
    for (std::int64_t c = 0; c < N4; ++c)
      for (std::int64_t t = c + 1; t < N4; ++t)
        C[t + c * N4] = C[c + t * N4];
  }
}

namespace {

void run_call(const AnswerCall& call, AnswerOutputs& outputs) {
  MomentsOptions o;
  set_options(call.options, o);
  // The mean alone needs no covariance: the variances, the cheaper spread, are computed and
  // dropped.
  if (call.outputs < 2) o.output = MomentOutput::variance;
  const MomentsPlan p = plan_moments(call.D, call.count, call.X, o, call.notation);
  double* const mean = outputs.make(0, 2, p.mean_dims, p.mean_count);
  std::vector<double> dropped;
  double* spread = nullptr;
  if (call.outputs >= 2) {
    spread = outputs.make(1, p.spread_ndims, p.spread_dims, p.spread_count);
  } else {
    dropped.resize(static_cast<std::size_t>(p.spread_count));
    spread = dropped.data();
  }
  run_moments(p, mean, spread);
}

}  // namespace

const AnswerFunction answer_moments = {
    {"moments", "[mean, cov] = varnholt_moments(D, Sigma, Name, Value, ...)", kMomentsOptions,
     static_cast<int>(std::size(kMomentsOptions))},
    "Sigma",
    2,
    &run_call};

}  // namespace varnholt::engine

namespace varnholt {

MomentsResult moments(const std::vector<ArrayView>& D, const ArrayView& Sigma,
                      const MomentsOptions& options) {
  const engine::MomentsPlan p =
      engine::plan_moments(D.data(), engine::array_count(D.size()), Sigma, options);
  MomentsResult r;
  r.mean = engine::answer_array(p.mean_dims, 2, p.mean_count);
  r.spread = engine::answer_array(p.spread_dims, p.spread_ndims, p.spread_count);
  engine::run_moments(p, r.mean.data.data(), r.spread.data.data());
  return r;
}

}  // namespace varnholt

/*
 * Evaluates the Taylor polynomial at many points as a matrix product: coefficients [rows, T] times
 * monomials [T, points]. Both run_call and the public taylor first call plan_taylor, which does
 * the checks and sizes Y, then make Y, then call run_taylor. The coefficients are built once and
 * shared read-only; team members claim blocks of points, fill their own part of the monomial
 * buffer and write separate columns of Y. The plan keeps pointers into the caller's arrays, so
 * these must stay alive until run_taylor returns.
 */
#include "engine/taylor.hpp"

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "compute/block_product.hpp"
#include "compute/team.hpp"
#include "engine/answer_function.hpp"
#include "kernel_common/sorted_tuples.hpp"

namespace varnholt::engine {

namespace {

// The options of varnholt_taylor, in the order every host reads them.
enum TaylorOption { kTaylorValue, kTaylorOrder, kTaylorThreads, kTaylorSymmetry };
// Entries must stand in the order of TaylorOption, because set_options picks the values read
// against this table by that enum.
constexpr Parameter kTaylorOptions[] = {
    {"Value", Kind::array, 0, 0, 0, nullptr, "inputType", "a real double array"},
    kOrderOption,
    kThreadsOption,
    kSymmetryOption,
};
static_assert(std::size(kTaylorOptions) <= kMostOptions, "every host holds kMostOptions values");

// Points per work item, a whole number of the block product's six-column tiles.
constexpr std::int64_t kPointsPerItem = 120;
// Rows per product: the coefficients of that many rows stay in the second-level cache while a
// tile of points runs over them (at least one register tile of 16 rows).
constexpr double kCoefficientBytes = 640 * 1024;

// The coefficients of every sorted tuple, orders ascending: C [rows, T], and how each tuple's
// monomial is formed from a tuple of the order below.
struct Polynomial {
  // T sums the sorted tuple counts of orders 1 to d.order: with N5 = 2 and order 2 it is 2 + 3 =
  // 5.
  std::int64_t rows = 0, T = 0;
  std::vector<double> C;
  std::vector<std::int64_t> parent;  // column of the tuple without its last index; -1 for order 1
  std::vector<std::int32_t> last;    // its last index
};

// Gives each tuple of rank r in order j the column first + r, where first counts the tuples of all
// lower orders.
Polynomial coefficients(const DerivativeArrays& d) {
  const common::SortedTuples t = common::make_sorted_tuples(d.N5, d.order);
  Polynomial p;
  p.rows = d.rows;
  for (int j = 1; j <= d.order; ++j)
    p.T += t.count[j];
  p.C.resize(static_cast<std::size_t>(p.rows * p.T));
  p.parent.resize(static_cast<std::size_t>(p.T));
  p.last.resize(static_cast<std::size_t>(p.T));
  std::int64_t first = 0, first_below = 0;
  std::vector<double> storage;
  for (int j = 1; j <= d.order; ++j) {
    // S is used up within this pass, since the next order may write its own copy into the same
    // storage.
    const double* S = symmetric_part(d, j, t, storage);
    for (std::int64_t r = 0; r < t.count[j]; ++r) {
      const std::int32_t* idx = t.digits[j].data() + r * j;
      const std::int64_t a = first + r;
      // Dropping the last index of a sorted tuple leaves a sorted tuple, so its rank in the order
      // below locates the parent. The tuple (0, 1) gets the column of (0) as parent and 1 as last.
      p.parent[a] = j == 1 ? -1 : first_below + t.ranks.of_sorted(idx, j - 1);
      p.last[a] = idx[j - 1];
      // Dividing by the index factorials folds the tuple's permutations into 1/j!. For j = 2, (0,
      // 0) is divided by 2, while (0, 1) is divided by 1 because it stands for both (0, 1) and (1,
      // 0).
      const double f = common::index_factorials(idx, j);
      double* c = p.C.data() + a * p.rows;
      const double* s = S + r * p.rows;
      for (std::int64_t i = 0; i < p.rows; ++i)
        c[i] = s[i] / f;
    }
    // Must precede the next line: first_below takes the start of the order just finished before
    // first moves on.
    first_below = first;
    first += t.count[j];
  }
  return p;
}

// M [T, points]: column q holds every monomial of point q.
void monomials(const Polynomial& p, const double* H, std::int64_t n, std::int64_t points,
               double* M) {
  for (std::int64_t q = 0; q < points; ++q) {
    const double* h = H + q * n;
    double* m = M + q * p.T;
    // Orders ascend, so a parent is already filled when its children need it, and each monomial
    // costs at most one multiplication. For h = (2, 3) and order 2 the values are 2, 3 and then 4,
    // 6, 9.
    for (std::int64_t a = 0; a < p.T; ++a)
      m[a] = p.parent[a] < 0 ? h[p.last[a]] : m[p.parent[a]] * h[p.last[a]];
  }
}

// Bytes run_taylor allocates beside Y: the sorted tuples, the largest copied symmetric part of a
// full array, the coefficients with their columns' pointers and parents, the members' monomials.
double workspace_bytes(const TaylorPlan& p, double T) {
  const DerivativeArrays& d = p.d;
  const double rows = static_cast<double>(d.rows);
  double copy = 0, count = 1;
  for (int j = 1; j <= d.order; ++j) {
    // Steps through the binomials C(N5 + j - 1, j) in floating point, where a huge count cannot
    // wrap: N5 = 3 gives 3, 6, 10.
    count = count * static_cast<double>(d.N5 + j - 1) / j;
    // Takes the largest copy, not the sum, because coefficients reuses one buffer for all orders.
    if (j >= 2 && !d.packed[j]) copy = std::max(copy, 8 * rows * count);
  }
  // Items and members must be computed as in run_taylor, or the estimate no longer matches what it
  // allocates.
  const std::int64_t items = (p.P + kPointsPerItem - 1) / kPointsPerItem;
  const double members = static_cast<double>(std::min<std::int64_t>(p.context.threads, items));
  // Per tuple: 8 bytes for each row's coefficient, then 20 for a column pointer (8), a parent (8)
  // and a last index (4).
  return sorted_tuple_bytes(d.N5, d.order) + copy + (8 * rows + 20) * T +
         8.0 * kPointsPerItem * members * T;
}

}  // namespace

namespace {

// The options read against kTaylorOptions; `value` holds the view Value points to.
void set_options(const OptionValue v[], ArrayView& value, TaylorOptions& o) {
  // Without the option o.value stays null and no constant terms are added. The view lives in the
  // caller because o keeps its address after this function returns.
  if (v[kTaylorValue].given) {
    value = v[kTaylorValue].array;
    o.value = &value;
  }
  o.order = static_cast<int>(v[kTaylorOrder].number);
  o.threads = static_cast<int>(v[kTaylorThreads].number);
  o.check_symmetry = v[kTaylorSymmetry].choice != 0;
}

}  // namespace

TaylorPlan plan_taylor(const ArrayView* D, int count, const ArrayView& H,
                       const TaylorOptions& o, Notation n) {
  TaylorPlan p;
  p.d = read_derivative_arrays("taylor", D, count, o.order, n);
  const DerivativeArrays& d = p.d;
  const bool python = n == Notation::python;
  check_view("taylor", "H", H);
  if (effective_ndims(H) != 2 || extent(H, 0) != d.N5)
    fail("taylor", "shape", "H (the displacements) must be %s = %s%lld, P%s, N5 from %s %s; it is %s.",
         python ? "(N5, P)" : "[N5, P]", python ? "(" : "[", static_cast<long long>(d.N5),
         python ? ")" : "]", cell_ref(n, "D", 1).text, shape_of(D[0], n).text,
         shape_of(H, n).text);
  p.H = H.data;
  p.P = extent(H, 1);
  if (o.value != nullptr) {
    const ArrayView& v = *o.value;
    const Name value = name_in(n, "Value");
    check_view("taylor", value.text, v);
    // Value has either a column for each slot or one column that all slots share.
    const bool fits = effective_ndims(v) == 2 && extent(v, 0) == d.N4 &&
                      (extent(v, 1) == d.slots || extent(v, 1) == 1);
    const std::int64_t expected[2] = {d.N4, d.slots};
    if (!fits)
      fail("taylor", "shape",
           "%s (the constant terms) must be %s = %s or %s, from %s %s; it is %s.", value.text,
           python ? "(N4, slots)" : "[N4, slots]", shape_of_extents(n, expected, 2).text,
           python ? "(N4, 1)" : "[N4, 1]", cell_ref(n, "D", 1).text, shape_of(D[0], n).text,
           shape_of(v, n).text);
    p.value = v.data;
    // With a single slot both shapes coincide; this is then true, and the offset of slot 0 is zero
    // either way.
    p.value_per_slot = extent(v, 1) == d.slots;
  }
  p.dims[0] = d.N4;
  p.dims[1] = d.slots;
  p.dims[2] = p.P;
  // Tested by division before rows * P is formed, so that neither the count nor its size in bytes
  // can overflow int64. Zero rows skip the test, which would divide by zero.
  if (d.rows > 0 && p.P > INT64_MAX / 8 / d.rows)
    fail("taylor", "outOfMemory", "Not enough memory for Y: %lld rows, %lld slots, %lld points.",
         static_cast<long long>(d.N4), static_cast<long long>(d.slots),
         static_cast<long long>(p.P));
  p.count = d.rows * p.P;
  check_results_fit("taylor", __int128{8} * p.count);
  // The same number as Polynomial::T, found without building the tuples. Times the elements of Y
  // it measures the work from which the context is chosen.
  double terms = 0, below = 1;
  for (int j = 1; j <= d.order; ++j) {
    below = below * static_cast<double>(d.N5 + j - 1) / j;
    terms += below;
  }
  const std::int64_t items = (p.P + kPointsPerItem - 1) / kPointsPerItem;
  p.context = answer_context(terms * static_cast<double>(p.count), items, o.threads);
  // An empty Y needs no workspace, as run_taylor returns before it allocates.
  check_workspace_fits("taylor", 8.0 * static_cast<double>(p.count),
                       p.count == 0 ? 0 : workspace_bytes(p, terms));
  if (o.check_symmetry) check_symmetric_arrays("taylor", d);
  return p;
}

void run_taylor(const TaylorPlan& plan, double* Y) {
  const DerivativeArrays& d = plan.d;
  const std::int64_t rows = d.rows, P = plan.P;
  if (plan.count == 0) return;
  const Polynomial poly = coefficients(d);
  const std::int64_t T = poly.T;
  std::vector<const double*> columns(static_cast<std::size_t>(T));
  for (std::int64_t a = 0; a < T; ++a)
    columns[a] = poly.C.data() + a * rows;
  // Rows per product: a multiple of 16 rows, or all of them.
  const auto fit_rows = static_cast<std::int64_t>(kCoefficientBytes / (8.0 * std::max<std::int64_t>(T, 1)));
  // For T = 1000, 81 rows fit and are rounded down to 80. Above T = 5120 fewer than 16 would fit,
  // and the lower bound of 16 applies.
  const std::int64_t row_chunk = std::min(rows, std::max<std::int64_t>(16, fit_rows / 16 * 16));

  const std::int64_t items = (P + kPointsPerItem - 1) / kPointsPerItem;
  // No more members than items, so none gets a monomial buffer it could not use.
  const int members = static_cast<int>(std::min<std::int64_t>(plan.context.threads, items));
  // Every member's monomials, allocated on the calling thread (members allocate nothing).
  std::vector<double> M(static_cast<std::size_t>(members * T * kPointsPerItem));
  compute::BlockProductFn* const product = compute::product_path(plan.context).product;

  compute::Team team(members);
  compute::ItemCounter counter;
  team.run([&](int member) {
    double* m = M.data() + member * T * kPointsPerItem;
    std::int64_t item;
    // Items are disjoint ranges of points, so which member takes one does not change any value of
    // Y.
    while (counter.claim(team, items, item)) {
      const std::int64_t p0 = item * kPointsPerItem;
      // The last item may be short: with P = 250, item 2 starts at point 240 and holds 10.
      const std::int64_t points = std::min(kPointsPerItem, P - p0);
      monomials(poly, plan.H + p0 * d.N5, d.N5, points, m);
      double* y = Y + p0 * rows;
      // Each pass covers a band of rows over all T columns, so the sum over tuples is never split;
      // m serves every band.
      for (std::int64_t r0 = 0; r0 < rows; r0 += row_chunk) {
        compute::BlockProduct b;
        b.rows = std::min(row_chunk, rows - r0);
        b.K = T;
        b.in = columns.data();
        b.in_offset = r0;
        b.W = m;
        b.ldw = T;
        b.J = points;
        b.out = y + r0;
        b.ostride = rows;
        product(b);
      }
      // The constant terms come after the whole sum; starting from them instead would change the
      // rounding.
      if (plan.value != nullptr) {
        for (std::int64_t q = 0; q < points; ++q)
          for (std::int64_t v = 0; v < d.slots; ++v) {
            const double* f0 = plan.value + (plan.value_per_slot ? v * d.N4 : 0);
            double* yv = y + q * rows + v * d.N4;
            for (std::int64_t t = 0; t < d.N4; ++t)
              yv[t] = yv[t] + f0[t];
          }
      }
      if (member == 0) plan.context.poll_interrupt();
    }
  });
}

namespace {

// The plan comes before outputs.make, so a call that fails its checks creates no output. The view
// is declared here to outlive the plan.
void run_call(const AnswerCall& call, AnswerOutputs& outputs) {
  ArrayView value;
  TaylorOptions o;
  set_options(call.options, value, o);
  const TaylorPlan p = plan_taylor(call.D, call.count, call.X, o, call.notation);
  run_taylor(p, outputs.make(0, 3, p.dims, p.count));
}

}  // namespace

// The option count is taken from the table itself, so an added option needs no second edit here.
const AnswerFunction answer_taylor = {
    {"taylor", "Y = varnholt_taylor(D, H, Name, Value, ...)", kTaylorOptions,
     static_cast<int>(std::size(kTaylorOptions))},
    "H",
    1,
    &run_call};

}  // namespace varnholt::engine

namespace varnholt {

// Passes no notation, so error messages use plan_taylor's default, the octave form.
AnswerArray taylor(const std::vector<ArrayView>& D, const ArrayView& H,
                   const TaylorOptions& options) {
  const engine::TaylorPlan p =
      engine::plan_taylor(D.data(), engine::array_count(D.size()), H, options);
  AnswerArray Y = engine::answer_array(p.dims, 3, p.count);
  engine::run_taylor(p, Y.data.data());
  return Y;
}

}  // namespace varnholt

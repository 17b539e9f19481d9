// Jet arithmetic (varnholt/jets.hpp). Coefficients are column-major [rows, length], so every
// loop over rows is innermost and runs the same sequence of operations in every lane: the
// compiler may vectorise across rows without changing a bit.
#include "varnholt/jets.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "compute/team.hpp"
#include "engine/jet_tables.hpp"
#include "engine/univariate_series.hpp"
#include "kernel_common/sorted_tuples.hpp"
#include "varnholt/interrupt.hpp"

namespace varnholt {

namespace {

using engine::JetTables;

[[noreturn]] void jet_error(const char* id, const std::string& message) {
  throw Error(std::string("varnholt:jets:") + id, message);
}

// Guards the fixed buffers of kMaxOrder + 1 coefficients used further down, so public functions
// call it, directly or through zeros, before filling them.
void check_shape(std::int64_t n, int order) {
  if (order < 1 || order > kMaxOrder)
    jet_error("order", "the order of a jet must be a whole number from 1 to " +
                           std::to_string(kMaxOrder) + "; it is " + std::to_string(order));
  if (n < 1) jet_error("variables", "a jet needs at least one variable; it has " + std::to_string(n));
}

// Makes the all-zero jet that the other functions fill in. Coefficient m of row r sits at c[m *
// rows + r], so the first `rows` entries are the constant terms, that is, the values.
Jet zeros(std::int64_t rows, std::int64_t n, int order) {
  check_shape(n, order);
  if (rows < 0) jet_error("rows", "a jet's row count must be 0 or more");
  Jet j;
  j.rows = rows;
  j.variables = n;
  j.order = order;
  const std::int64_t length = jet_length(n, order);
  // Tests rows * length * 8 bytes against INT64_MAX by division, so the test itself cannot
  // overflow; zero rows skip it to avoid dividing by zero.
  if (rows > 0 && length > INT64_MAX / 8 / rows)
    jet_error("tooLarge", "a jet of " + std::to_string(rows) + " rows and " +
                              std::to_string(length) + " coefficients per row does not fit");
  j.c.assign(static_cast<std::size_t>(rows * length), 0.0);
  return j;
}

std::int64_t length_of(const Jet& a) { return jet_length(a.variables, a.order); }

void check_same_space(const Jet& a, const Jet& b) {
  if (a.variables != b.variables || a.order != b.order)
    jet_error("mismatch", "jets over " + std::to_string(a.variables) + " variables of order " +
                              std::to_string(a.order) + " and over " +
                              std::to_string(b.variables) + " of order " +
                              std::to_string(b.order) + " cannot be combined");
}

// a with `rows` rows: a itself when it has them, else its one row repeated into `held`.
const Jet& with_rows(const Jet& a, std::int64_t rows, Jet& held) {
  // The result refers either to a or to held, so both must outlive its use. Any jet with a
  // different row count is read as having one row, which common_rows has to have established
  // first.
  if (a.rows == rows) return a;
  held = zeros(rows, a.variables, a.order);
  const std::int64_t length = length_of(a);
  for (std::int64_t m = 0; m < length; ++m)
    for (std::int64_t r = 0; r < rows; ++r)
      held.c[static_cast<std::size_t>(m * rows + r)] = a.c[static_cast<std::size_t>(m)];
  return held;
}

// Gives the row count of a binary operation, letting a one-row jet stand for every row of the
// other. Rows 5 and 1 give 5, 0 and 1 give 0, and 5 and 3 throw.
std::int64_t common_rows(const Jet& a, const Jet& b) {
  check_same_space(a, b);
  if (a.rows == b.rows || b.rows == 1) return a.rows;
  if (a.rows == 1) return b.rows;
  jet_error("rows", "jets of " + std::to_string(a.rows) + " and " + std::to_string(b.rows) +
                        " rows cannot be combined (one of them may have one row)");
}

// Applies op to matching coefficients of every degree. That is right for sums and differences,
// which act on each monomial separately, but not for products, which mix monomials.
template <class Op>
Jet elementwise(const Jet& a, const Jet& b, Op op) {
  const std::int64_t rows = common_rows(a, b);
  Jet held_a, held_b;
  const Jet& x = with_rows(a, rows, held_a);
  const Jet& y = with_rows(b, rows, held_b);
  Jet out = zeros(rows, a.variables, a.order);
  for (std::size_t i = 0; i < out.c.size(); ++i) out.c[i] = op(x.c[i], y.c[i]);
  return out;
}

// out[g] = sum over the pairs of g of a[alpha] * b[beta], for every monomial g of degree at most
// `degree` and the rows r0..r1-1, from +0 in table order; without the last pair of each group
// (beta = 0) when b's constant term is to be taken as zero. a, b and out hold `rows` rows.
void product(const JetTables& t, std::int64_t rows, std::int64_t r0, std::int64_t r1,
             const double* a, const double* b, int degree, bool b_without_constant, double* out) {
  // Coefficients above `degree` are left untouched in out, so a caller must not read them unless
  // it filled them itself.
  const std::int64_t end = t.degree_start(degree + 1);
  for (std::int64_t g = 0; g < end; ++g) {
    double* o = out + g * rows;
    // out is cleared before the factors are read, so it must not overlap a or b.
    for (std::int64_t r = r0; r < r1; ++r) o[r] = 0.0;
    const std::int64_t first = t.pair_start[static_cast<std::size_t>(g)];
    // For g = 0 the single pair (0, 0) is also the last one, so dropping it leaves the constant
    // term of out at zero.
    const std::int64_t last = t.pair_start[static_cast<std::size_t>(g) + 1] - (b_without_constant ? 1 : 0);
    for (std::int64_t p = first; p < last; ++p) {
      const double* x = a + std::int64_t{t.left[static_cast<std::size_t>(p)]} * rows;
      const double* y = b + std::int64_t{t.right[static_cast<std::size_t>(p)]} * rows;
      for (std::int64_t r = r0; r < r1; ++r) o[r] += x[r] * y[r];
    }
    if ((g & 255) == 255) poll_interrupt();
  }
}

// Runs body(r0, r1) over blocks of the rows, on as many threads as `work` multiply-adds pay for
// (the one thread rule, with none named): each row's operations are the same whichever thread
// runs its block, so the count changes no bit.
template <class Body>
void over_row_blocks(std::int64_t rows, double work, const Body& body) {
  const int threads = engine::jet_threads(rows, work);
  // A single thread takes all rows in one call, without starting a team.
  if (threads <= 1) {
    body(std::int64_t{0}, rows);
    return;
  }
  const std::int64_t blocks = (rows + engine::kJetRowsPerBlock - 1) / engine::kJetRowsPerBlock;
  compute::Team team(threads);
  compute::ItemCounter counter;
  team.run([&](int) {
    std::int64_t block;
    while (counter.claim(team, blocks, block)) {
      const std::int64_t r0 = block * engine::kJetRowsPerBlock;
      // The last block is cut at `rows`: 70 rows give [0, 32), [32, 64) and [64, 70). A body may
      // write only its own rows, because other blocks run at the same time on the same arrays.
      body(r0, std::min(rows, r0 + engine::kJetRowsPerBlock));
    }
  });
}

// phi(a) = sum_k c_k (a - a0)^k by Horner's rule, c [rows, order + 1] per row:
// r_K = c_K; r_k = c_k + (a - a0) r_{k+1}, where r_k is needed only up to degree K - k (it is
// multiplied by a term of degree at least k), and (a - a0) is a without its constant term.
Jet horner(const Jet& a, const std::vector<double>& c) {
  const auto tables = engine::jet_tables(a.variables, a.order);
  const int order = a.order;
  const std::int64_t rows = a.rows;
  // Two buffers are needed because product cannot write over its own input; each block switches
  // between them through its own local pointers.
  Jet r = zeros(rows, a.variables, order), next = r;
  const double work = 1.5 * static_cast<double>(tables->pair_start.back()) * static_cast<double>(rows);
  over_row_blocks(rows, work, [&](std::int64_t r0, std::int64_t r1) {
    double* current = r.c.data();
    double* other = next.c.data();
    for (std::int64_t i = r0; i < r1; ++i) current[i] = c[static_cast<std::size_t>(order * rows + i)];
    // With a - a0 = 2h + 5h^2 and order 2: r_2 = c2, r_1 = c1 + 2 c2 h, r_0 = c0 + 2 c1 h + (5 c1
    // + 4 c2) h^2.
    for (int k = order - 1; k >= 0; --k) {
      // The product to degree order - k reads `current` only up to degree order - k - 1, since the
      // dropped pairs leave factors of a of degree at least one. That is exactly what the previous
      // step filled; stale higher coefficients are not touched.
      product(*tables, rows, r0, r1, current, a.c.data(), order - k, true, other);
      // Plain assignment is enough to add c_k, because the product just left a zero constant term.
      for (std::int64_t i = r0; i < r1; ++i) other[i] = c[static_cast<std::size_t>(k * rows + i)];
      std::swap(current, other);
    }
  });
  // Every block swapped the two arrays `order` times.
  return order % 2 == 0 ? r : next;
}

// Per-row Taylor coefficients [rows, order + 1] of a function at each row's value.
template <class Coefficients>
std::vector<double> series_at_values(const Jet& a, Coefficients coefficients) {
  const int order = a.order;
  std::vector<double> c(static_cast<std::size_t>(a.rows * (order + 1)));
  // Sized for the largest order, so a.order must have passed check_shape. The callback fills one
  // row, which is then spread over the columns of c, the layout horner reads.
  double row[kMaxOrder + 1];
  for (std::int64_t i = 0; i < a.rows; ++i) {
    coefficients(a.c[static_cast<std::size_t>(i)], row);
    for (int k = 0; k <= order; ++k) c[static_cast<std::size_t>(k * a.rows + i)] = row[k];
  }
  return c;
}

// Raises a jet to a whole power by repeated products, so the value of a may be negative or zero
// when p is positive. A negative p inverts a once and raises the reciprocal; p = 0 gives the
// constant 1 whatever a holds.
Jet integer_power(const Jet& a, long long p) {
  if (p < 0) return integer_power(jet_reciprocal(a), -p);
  Jet result = zeros(a.rows, a.variables, a.order);
  for (std::int64_t i = 0; i < a.rows; ++i) result.c[static_cast<std::size_t>(i)] = 1.0;
  if (p == 0) return result;
  // Binary powering, the bits of p from the highest: result = result^2 (* a).
  int top = 62;
  while (((p >> top) & 1) == 0) --top;
  // Starting from a accounts for the highest bit. For p = 13, binary 1101, the result runs a, a^3,
  // a^6, a^13, and for p = 1 the loop does not run at all.
  result = a;
  for (int bit = top - 1; bit >= 0; --bit) {
    result = jet_multiply(result, result);
    if ((p >> bit) & 1) result = jet_multiply(result, a);
  }
  return result;
}

}  // namespace

int jet_max_order() { return kMaxOrder; }

// Matches the whole name, case included. When nothing matches it returns false and leaves *f
// unchanged.
bool jet_function_named(const char* name, JetFunction* f) {
  static const std::pair<const char*, JetFunction> table[] = {
      {"exp", JetFunction::exp},     {"log", JetFunction::log},     {"log1p", JetFunction::log1p},
      {"expm1", JetFunction::expm1}, {"sqrt", JetFunction::sqrt},   {"sin", JetFunction::sin},
      {"cos", JetFunction::cos},     {"tan", JetFunction::tan},     {"sinh", JetFunction::sinh},
      {"cosh", JetFunction::cosh},   {"tanh", JetFunction::tanh},   {"atan", JetFunction::atan},
      {"asin", JetFunction::asin},   {"acos", JetFunction::acos},   {"erf", JetFunction::erf}};
  for (const auto& [n, g] : table)
    if (std::strcmp(name, n) == 0) {
      *f = g;
      return true;
    }
  return false;
}

// Counts the monomials of degree 0 to order in n variables: an extra variable takes up the unused
// degree, so the sorted tuples of exactly `order` entries over n + 1 variables number the same.
// For n = 2 and order 3 this is C(5, 3) = 10.
std::int64_t jet_length(std::int64_t n, int order) {
  return common::sorted_tuple_count(n + 1, order);
}

// Seeds a computation with the n functions x0_i + h_i, one per row. With n = 2 the ones land at
// c[2] and c[5], the diagonal of the degree-one columns.
Jet jet_variables(const double* x0, std::int64_t n, int order) {
  Jet j = zeros(n, n, order);
  for (std::int64_t i = 0; i < n; ++i) {
    j.c[static_cast<std::size_t>(i)] = x0[i];
    j.c[static_cast<std::size_t>((1 + i) * n + i)] = 1.0;  // degree one, monomial h_i
  }
  return j;
}

// Only the constant terms are set; the zero higher coefficients say that the values do not depend
// on the variables.
Jet jet_constant(const double* values, std::int64_t rows, std::int64_t n, int order) {
  Jet j = zeros(rows, n, order);
  for (std::int64_t i = 0; i < rows; ++i) j.c[static_cast<std::size_t>(i)] = values[i];
  return j;
}

// Copies c as it stands, so it must hold rows * jet_length(n, order) values, column-major with the
// rows first.
Jet jet_from_coefficients(const double* c, std::int64_t rows, std::int64_t n, int order) {
  Jet j = zeros(rows, n, order);
  for (std::size_t i = 0; i < j.c.size(); ++i) j.c[i] = c[i];
  return j;
}

Jet jet_add(const Jet& a, const Jet& b) {
  return elementwise(a, b, [](double x, double y) { return x + y; });
}

Jet jet_subtract(const Jet& a, const Jet& b) {
  return elementwise(a, b, [](double x, double y) { return x - y; });
}

// Computes the truncated product by rows, after repeating a one-row factor to the common row
// count. The held copies and the tables live until every block has finished.
Jet jet_multiply(const Jet& a, const Jet& b) {
  const std::int64_t rows = common_rows(a, b);
  Jet held_a, held_b;
  const Jet& x = with_rows(a, rows, held_a);
  const Jet& y = with_rows(b, rows, held_b);
  const auto tables = engine::jet_tables(a.variables, a.order);
  Jet out = zeros(rows, a.variables, a.order);
  const double work = static_cast<double>(tables->pair_start.back()) * static_cast<double>(rows);
  over_row_blocks(rows, work, [&](std::int64_t r0, std::int64_t r1) {
    product(*tables, rows, r0, r1, x.c.data(), y.c.data(), a.order, false, out.c.data());
  });
  return out;
}

Jet jet_reciprocal(const Jet& a) {
  check_shape(a.variables, a.order);
  // 1/(u + t) = sum_k (-1)^k t^k / u^(k+1).
  return horner(a, series_at_values(a, [&](double u, double* c) {
                  c[0] = 1.0 / u;
                  // Each coefficient follows from the one before: for u = 2 they are 0.5, -0.25,
                  // 0.125, matching 1/(2 + t) = 1/2 - t/4 + t^2/8.
                  for (int k = 1; k <= a.order; ++k) c[k] = -c[k - 1] / u;
                }));
}

Jet jet_divide(const Jet& a, const Jet& b) {
  // Called just for its checks, so that mismatched jets are refused before the reciprocal is
  // computed. A one-row b is inverted once and repeated afterwards by jet_multiply.
  common_rows(a, b);
  return jet_multiply(a, jet_reciprocal(b));
}

Jet jet_negate(const Jet& a) {
  Jet out = a;
  for (double& x : out.c) x = -x;
  return out;
}

Jet jet_add_scalar(const Jet& a, double s) {
  Jet out = a;
  // A constant changes only the degree-zero column, the first a.rows entries.
  for (std::int64_t i = 0; i < a.rows; ++i) out.c[static_cast<std::size_t>(i)] += s;
  return out;
}

Jet jet_scale(const Jet& a, double s) {
  Jet out = a;
  for (double& x : out.c) x *= s;
  return out;
}

Jet jet_divide_scalar(const Jet& a, double s) {
  Jet out = a;
  // Divides each coefficient directly, which rounds once; multiplying by 1/s would round twice.
  for (double& x : out.c) x /= s;
  return out;
}

Jet jet_power(const Jet& a, double p) {
  check_shape(a.variables, a.order);
  // Whole exponents use products, so a^2 works where a is zero or negative. The bound keeps the
  // cast to long long in range; NaN and infinite exponents fail the test and go to the series
  // below.
  if (std::nearbyint(p) == p && std::fabs(p) <= 1e9) return integer_power(a, static_cast<long long>(p));
  return horner(a, series_at_values(a, [&](double u, double* c) {
                  engine::power_coefficients(p, u, a.order, c);
                }));
}

// Expands f around each row's own value, then horner substitutes the non-constant part of a into
// that expansion.
Jet jet_apply(JetFunction f, const Jet& a) {
  check_shape(a.variables, a.order);
  return horner(a, series_at_values(a, [&](double u, double* c) {
                  engine::function_coefficients(f, u, a.order, c);
                }));
}

// Composes a with a function known only by its derivatives: derivatives[k * a.rows + i] is the
// k-th derivative at row i's value, k from 0 to a.order. Dividing by k! turns them into the Taylor
// coefficients horner expects.
Jet jet_compose(const Jet& a, const double* derivatives) {
  check_shape(a.variables, a.order);
  std::vector<double> c(static_cast<std::size_t>(a.rows * (a.order + 1)));
  double factorial = 1;
  for (int k = 0; k <= a.order; ++k) {
    if (k > 0) factorial *= k;
    for (std::int64_t i = 0; i < a.rows; ++i)
      c[static_cast<std::size_t>(k * a.rows + i)] = derivatives[k * a.rows + i] / factorial;
  }
  return horner(a, c);
}

// Picks rows in the order listed, so an index may repeat and an empty list gives a jet of zero
// rows. Each index is checked before it is read.
Jet jet_rows(const Jet& a, const std::vector<std::int64_t>& rows) {
  const auto count = static_cast<std::int64_t>(rows.size());
  Jet out = zeros(count, a.variables, a.order);
  const std::int64_t length = length_of(a);
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t from = rows[static_cast<std::size_t>(i)];
    if (from < 0 || from >= a.rows)
      jet_error("index", "row " + std::to_string(from) + " of a jet of " + std::to_string(a.rows) +
                             " rows");
    for (std::int64_t m = 0; m < length; ++m)
      out.c[static_cast<std::size_t>(m * count + i)] = a.c[static_cast<std::size_t>(m * a.rows + from)];
  }
  return out;
}

Jet jet_stack(const std::vector<const Jet*>& jets) {
  if (jets.empty()) jet_error("rows", "stacking needs at least one jet");
  std::int64_t rows = 0;
  for (const Jet* j : jets) {
    // Row counts may differ between the jets, but variables and order must equal those of the
    // first, since one column length serves them all.
    check_same_space(*jets.front(), *j);
    rows += j->rows;
  }
  Jet out = zeros(rows, jets.front()->variables, jets.front()->order);
  const std::int64_t length = length_of(out);
  std::int64_t at = 0;
  for (const Jet* j : jets) {
    // Rows are contiguous within a column, so each jet's piece goes into every column at offset
    // `at`. Stacking 2 and 3 rows puts column m of the second jet at 5m + 2.
    for (std::int64_t m = 0; m < length; ++m)
      for (std::int64_t i = 0; i < j->rows; ++i)
        out.c[static_cast<std::size_t>(m * rows + at + i)] = j->c[static_cast<std::size_t>(m * j->rows + i)];
    at += j->rows;
  }
  return out;
}

// Multiplies by the column-major matrix A [m, a.rows]. A linear map acts on each monomial's column
// separately, so no product table is needed and nothing is truncated.
Jet jet_linear(const double* A, std::int64_t m, const Jet& a) {
  Jet out = zeros(m, a.variables, a.order);
  const std::int64_t length = length_of(a);
  for (std::int64_t g = 0; g < length; ++g) {
    const double* x = a.c.data() + g * a.rows;
    double* o = out.c.data() + g * m;
    for (std::int64_t j = 0; j < a.rows; ++j)
      for (std::int64_t i = 0; i < m; ++i) o[i] += A[j * m + i] * x[j];
  }
  return out;
}

std::vector<double> jet_values(const Jet& a) {
  return std::vector<double>(a.c.begin(), a.c.begin() + a.rows);
}

// Turns Taylor coefficients into partial derivatives of order k, one column per monomial of degree
// k, by multiplying with alpha!. A coefficient 3 of h1^2 h2 gives the derivative 3 * 2! * 1! = 6.
// Values are not served here: k = 0 throws.
std::vector<double> jet_derivatives(const Jet& a, int k) {
  if (k < 1 || k > a.order)
    jet_error("order", "a jet of order " + std::to_string(a.order) + " has derivative arrays of orders 1 to " +
                           std::to_string(a.order) + "; " + std::to_string(k) + " was asked");
  const auto tables = engine::jet_tables(a.variables, a.order);
  const std::int64_t first = tables->degree_start(k);
  std::vector<double> D(static_cast<std::size_t>(a.rows * (tables->degree_start(k + 1) - first)));
  for (std::int64_t g = first; g < tables->degree_start(k + 1); ++g)
    for (std::int64_t i = 0; i < a.rows; ++i)
      D[static_cast<std::size_t>((g - first) * a.rows + i)] =
          a.c[static_cast<std::size_t>(g * a.rows + i)] * tables->monomials.factorial[static_cast<std::size_t>(g)];
  return D;
}

// The inverse of jet_derivatives taken over all orders: D[k - 1] holds the packed array of order
// k, and the length of D sets the jet's order. An empty D therefore throws, and null values leave
// the constant terms at zero.
Jet jet_from_derivatives(const double* values, const std::vector<const double*>& D,
                         std::int64_t rows, std::int64_t n) {
  const int order = static_cast<int>(D.size());
  Jet j = zeros(rows, n, order);
  const auto tables = engine::jet_tables(n, order);
  if (values != nullptr)
    for (std::int64_t i = 0; i < rows; ++i) j.c[static_cast<std::size_t>(i)] = values[i];
  for (int k = 1; k <= order; ++k) {
    const std::int64_t first = tables->degree_start(k);
    for (std::int64_t g = first; g < tables->degree_start(k + 1); ++g)
      for (std::int64_t i = 0; i < rows; ++i)
        j.c[static_cast<std::size_t>(g * rows + i)] =
            D[static_cast<std::size_t>(k - 1)][(g - first) * rows + i] / tables->monomials.factorial[static_cast<std::size_t>(g)];
  }
  return j;
}

// Converts the packed array of the single order k, walking the sorted tuples directly, so no
// product table is built. Each entry depends only on the entry at the same position, so C may be
// the same array as D.
void taylor_from_derivatives(const double* D, std::int64_t rows, std::int64_t n, int k, double* C) {
  check_shape(n, k);
  common::for_each_sorted_tuple(n, k, [&](std::int64_t r, const std::int64_t* s) {
    const double f = common::index_factorials(s, k);
    for (std::int64_t i = 0; i < rows; ++i) C[r * rows + i] = D[r * rows + i] / f;
  });
}

void derivatives_from_taylor(const double* C, std::int64_t rows, std::int64_t n, int k, double* D) {
  check_shape(n, k);
  common::for_each_sorted_tuple(n, k, [&](std::int64_t r, const std::int64_t* s) {
    const double f = common::index_factorials(s, k);
    for (std::int64_t i = 0; i < rows; ++i) D[r * rows + i] = C[r * rows + i] * f;
  });
}

// Compares the map's constant terms with x0 and throws for the row that misses by the largest
// multiple of its tolerance. The tolerance is absolute up to |x0_i| = 1 and relative beyond: 1e-8
// at x0_i = 100 allows 1e-6.
void jet_check_fixed_point(const Jet& map, const double* x0, double tolerance) {
  if (map.rows != map.variables)
    jet_error("fixedPoint", "a map of " + std::to_string(map.variables) + " variables must return " +
                                std::to_string(map.variables) + " functions; it returns " +
                                std::to_string(map.rows));
  std::int64_t worst = -1;
  double worst_ratio = 0;
  for (std::int64_t i = 0; i < map.rows; ++i) {
    const double residual = std::fabs(map.c[static_cast<std::size_t>(i)] - x0[i]);
    const double ratio = residual / (tolerance * std::max(1.0, std::fabs(x0[i])));
    // A NaN compares false with everything, so it is tested by name; it counts as the worst case
    // and ends the search.
    if (std::isnan(ratio) || ratio > 1) {
      if (worst < 0 || std::isnan(ratio) || ratio > worst_ratio) {
        worst = i;
        worst_ratio = ratio;
      }
      if (std::isnan(ratio)) break;
    }
  }
  if (worst < 0) return;
  const double residual = std::fabs(map.c[static_cast<std::size_t>(worst)] - x0[worst]);
  char text[320];
  std::snprintf(text, sizeof text,
                "x0 is not a fixed point of the map: |g_%lld(x0) - x0_%lld| = %.3g (tolerance "
                "%.3g); propagate composes the map's derivatives at x0 = g(x0)",
                static_cast<long long>(worst + 1), static_cast<long long>(worst + 1), residual,
                tolerance * std::max(1.0, std::fabs(x0[worst])));
  jet_error("fixedPoint", text);
}

}  // namespace varnholt

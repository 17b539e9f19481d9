// Every row of bad_calls.txt that C++ can write, through the C++ interface: the identifier of
// the error (or none) must be the table's, which Octave and Python give too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "varnholt/answers.hpp"
#include "varnholt/propagate.hpp"

namespace varnholt {
namespace {

// Strips spaces only, so a tab or carriage return stays. Text with nothing but spaces gives "",
// because `a` is tested before `b` is used.
std::string trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// s cut at every `separator` outside brackets and parentheses.
std::vector<std::string> split(const std::string& s, char separator) {
  std::vector<std::string> parts;
  std::string part;
  int depth = 0;
  for (char c : s) {
    // All three bracket kinds share one depth, so "ones(2,3), [1 2]" cut at ',' gives two parts,
    // not three.
    depth += (c == '(' || c == '{' || c == '[') - (c == ')' || c == '}' || c == ']');
    if (c == separator && depth == 0) {
      parts.push_back(trim(part));
      part.clear();
    } else {
      part += c;
    }
  }
  // Blank text gives no parts, so an empty argument or option field means an empty list. After a
  // separator the last part is kept even when blank, which keeps the field count of a row right.
  if (!trim(part).empty() || !parts.empty()) parts.push_back(trim(part));
  return parts;
}

// A value of the table: an array (its extents and elements), a list of arrays, a number, a
// word or a flag.
struct Value {
  std::vector<std::int64_t> dims;
  std::vector<double> data;
  std::vector<Value> list;
  bool is_list = false;
  // Set only for plain numbers and flags; stays NAN for arrays, lists and words.
  double number = NAN;
  std::string word;

  // Built from pointers into this Value's own vectors, so the Value must outlive the view and keep
  // both vectors unresized.
  ArrayView view() const { return {data.data(), dims.data(), static_cast<int>(dims.size())}; }
};

// The first character picks the form, and the text must not be blank because front() is called on
// it.
Value parse(const std::string& text) {
  Value v;
  const std::string t = trim(text);
  if (t.front() == '{') {
    v.is_list = true;
    // Items are parsed recursively; "{}" leaves nothing to split and gives an empty list.
    for (const std::string& item : split(t.substr(1, t.size() - 2), ','))
      v.list.push_back(parse(item));
    return v;
  }
  if (t.front() == '[') {
    std::istringstream in(t.substr(1, t.size() - 2));
    for (double x; in >> x;)
      v.data.push_back(x);
    // A bracketed list is a row: "[1 2 3]" is 1 x 3 and "[]" is 1 x 0.
    v.dims = {1, static_cast<std::int64_t>(v.data.size())};
    return v;
  }
  if (t.front() == '\'') {
    v.word = t.substr(1, t.size() - 2);
    return v;
  }
  if (t == "true" || t == "false") {
    v.number = t == "true";
    return v;
  }
  const std::size_t open = t.find('(');
  // A plain number is stored as a 1 x 1 array too, so a call can take it either through `number`
  // or through view().
  if (open == std::string::npos) {
    v.number = std::stod(t);
    v.dims = {1, 1};
    v.data = {v.number};
    return v;
  }
  // In "-ones(2,3)" the parenthesis is at 5, so the name is the 4 characters from 1 and the
  // extents are "2,3".
  const bool negated = t.front() == '-';
  const std::string name = t.substr(negated ? 1 : 0, open - (negated ? 1 : 0));
  for (const std::string& d : split(t.substr(open + 1, t.size() - open - 2), ','))
    v.dims.push_back(std::stoll(d));
  if (name == "eye") v.dims = {v.dims[0], v.dims[0]};
  std::int64_t count = 1;
  for (std::int64_t d : v.dims)
    count *= d;
  v.data.resize(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    double x = name == "ones" ? 1 : name == "nan" ? NAN : name == "ramp" ? double(i + 1) : 0;
    // Elements on the diagonal lie n + 1 apart: for eye(3), indices 0, 4 and 8.
    if (name == "eye") x = i % (v.dims[0] + 1) == 0;
    v.data[i] = negated ? -x : x;
  }
  EXPECT_TRUE(name == "ones" || name == "zeros" || name == "nan" || name == "ramp" || name == "eye")
      << "no such array in C++: " << t;
  return v;
}

std::vector<ArrayView> views(const Value& list) {
  std::vector<ArrayView> v;
  for (const Value& a : list.list)
    v.push_back(a.view());
  return v;
}

struct Row {
  std::string function, id, line;
  std::vector<Value> args;
  std::vector<std::pair<std::string, Value>> options;
};

std::vector<Row> rows_for_cpp() {
  std::ifstream in(VARNHOLT_BAD_CALLS);
  // ASSERT_TRUE needs a void function, so an unreadable table is only recorded here; the test then
  // stops on the empty list of rows.
  EXPECT_TRUE(in.good()) << VARNHOLT_BAD_CALLS;
  std::vector<Row> rows;
  for (std::string line; std::getline(in, line);) {
    if (trim(line).empty() || line[0] == '#') continue;
    const std::vector<std::string> f = split(line, '|');
    // The fields are function, arguments, options, expected identifier and scope. A row with
    // another count or scope is skipped silently.
    if (f.size() != 5 || f[4] != "all") continue;
    Row r{f[0], f[3], line, {}, {}};
    for (const std::string& a : split(f[1], ';'))
      r.args.push_back(parse(a));
    for (const std::string& o : split(f[2], ';')) {
      const std::size_t eq = o.find('=');
      r.options.emplace_back(trim(o.substr(0, eq)), parse(o.substr(eq + 1)));
    }
    rows.push_back(r);
  }
  return rows;
}

Method method_of(const std::string& w) {
  // Any word but the first two selects fast, a misspelled one included.
  return w == "legacy" ? Method::legacy : w == "current" ? Method::current : Method::fast;
}

// Runs the row's call through the C++ interface.
void run(const Row& r) {
  const std::vector<Value>& a = r.args;
  if (r.function == "propagate") {
    PropagateOptions o;
    // A name that matches none of these is ignored, and the call runs as if it were absent.
    for (const auto& [name, v] : r.options) {
      if (name == "Keep") {
        o.keep.assign(v.data.begin(), v.data.end());
        // Set even for "[]", which leaves `keep` empty.
        o.keep_given = true;
      }
      if (name == "Order") o.order = static_cast<int>(v.number);
      if (name == "Threads") o.threads = static_cast<int>(v.number);
      if (name == "Method") o.method = method_of(v.word);
      if (name == "Layout") o.layout = v.word == "packed" ? Layout::packed : Layout::full;
      if (name == "CheckSymmetry") o.check_symmetry = v.number != 0;
    }
    propagate(views(a[0]), views(a[1]), static_cast<std::int64_t>(a[2].number), o);
  } else if (r.function == "taylor") {
    TaylorOptions o;
    // Declared outside the loop because `o.value` points to it until taylor is called.
    ArrayView value;
    for (const auto& [name, v] : r.options) {
      if (name == "Value") {
        value = v.view();
        o.value = &value;
      }
      if (name == "Order") o.order = static_cast<int>(v.number);
      if (name == "CheckSymmetry") o.check_symmetry = v.number != 0;
    }
    taylor(views(a[0]), a[1].view(), o);
  } else if (r.function == "moments") {
    MomentsOptions o;
    for (const auto& [name, v] : r.options) {
      if (name == "Order") o.order = static_cast<int>(v.number);
      if (name == "CheckSymmetry") o.check_symmetry = v.number != 0;
    }
    moments(views(a[0]), a[1].view(), o);
  } else if (r.function == "pack") {
    // A [R, N5, ..., N5] or [R, N5^j].
    const Value& A = a[0];
    const int k = static_cast<int>(a[1].number);
    // For two extents n is the k-th root of the columns, 125 at k = 3 giving 5. It is rounded
    // because pow may fall just short of the whole number. Testing k >= 1 first avoids dividing by
    // zero.
    const std::int64_t n = A.dims.size() == 2 && k >= 1
                               ? std::llround(std::pow(double(A.dims[1]), 1.0 / k))
                               : A.dims.back();
    bool check = true;
    for (const auto& [name, v] : r.options)
      if (name == "CheckSymmetry") check = v.number != 0;
    // The full size is enough, as packing never adds columns: n = 3, k = 2 takes 9 to 6.
    std::vector<double> P(A.data.size());
    pack_symmetric(A.data.data(), A.dims[0], n, k, P.data(), check);
  } else if (r.function == "unpack") {
    const std::int64_t n = static_cast<std::int64_t>(a[1].number);
    const int k = static_cast<int>(a[2].number);
    // A row whose call succeeds must have at most 64 elements, rows * n^k.
    std::vector<double> A(64);
    unpack_symmetric(a[0].data.data(), a[0].dims[0], n, k, A.data());
  } else if (r.function == "tuples") {
    const std::int64_t n = static_cast<std::int64_t>(a[0].number);
    const int k = static_cast<int>(a[1].number);
    // Room for k values per tuple: n = 3, k = 4 has 15 tuples and needs 60.
    std::vector<double> T(64);
    sorted_tuples(n, k, T.data());
  } else {
    ADD_FAILURE() << "no such function: " << r.function;
  }
}

TEST(BadCalls, TheCppInterfaceGivesTheTablesIdentifiers) {
  const std::vector<Row> rows = rows_for_cpp();
  ASSERT_FALSE(rows.empty());
  for (const Row& r : rows) {
    // Stays "none" when the call throws nothing, which is what the table writes for an accepted
    // call.
    std::string got = "none";
    try {
      run(r);
    } catch (const Error& e) {
      got = e.id();
    }
    // EXPECT, not ASSERT, so one mismatch does not hide those in later rows.
    EXPECT_EQ(got, r.id) << r.line;
  }
}

}  // namespace
}  // namespace varnholt

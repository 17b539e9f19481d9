// Fuzz target: drives the entry layer through the stand-in platform. The thirteen-input
// libraries get random counts, classes, shapes, element counts and dimension values; the
// functions called by name (varnholt_propagate, varnholt_tuples, varnholt_pack,
// varnholt_unpack, varnholt_taylor, varnholt_moments) get cells of arrays shaped for their roles
// or a little off, every class,
// empty arrays with huge extents, options right, miscased, unknown or of the wrong type, and
// an interrupt after a random number of polls. Any crash, sanitizer report, leaked array,
// changed input, output element left unwritten, or error other than the entry's own (with an
// identifier and a message) is a finding.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "gateway/answers_entry.hpp"
#include "gateway/gateway.hpp"
#include "gateway/propagate_entry.hpp"
#include "standin/mex_host.hpp"
#include "varnholt/fast_kernel.hpp"
#include "varnholt/interrupt.hpp"
#include "varnholt/max_order.hpp"

namespace {

// What the stand-in's uninitialised arrays hold where nothing was written.
constexpr std::uint64_t kUnwrittenBits = 0x7ff8dead0000beefULL;

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  // Any bits but those of a NaN that arithmetic (quieting, a sign change) could turn into the
  // pattern the stand-in leaves in an element nobody wrote.
  double raw_double() {
    std::uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = bits << 8 | byte();
    constexpr std::uint64_t kSignAndQuiet = 0x8008000000000000ULL;
    if ((bits | kSignAndQuiet) == (kUnwrittenBits | kSignAndQuiet)) bits ^= 1;
    double x;
    std::memcpy(&x, &bits, sizeof x);
    return x;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_, pos_ = 0;
};

// Dimension values worth trying: invalid, huge (whatever they multiply stays far beyond memory),
// negative, fractional, zero, small.
const double kDimensions[] = {__builtin_nan(""), __builtin_inf(), -__builtin_inf(), 1e300,
                              -1e300, 0x1p63, -0x1p63, -0x1p64, 9.2e18, 4.6e18, 1e17, -9e18,
                              -3, -1, -0.5, 0, 0.3, 0.99, 1, 1.5, 2, 2.9, 3, 4, 5, 7};

standin::Array random_array(Bytes& in, bool dimension) {
  const std::uint8_t kind = in.byte();
  std::int32_t classid = standin::kDoubleClass;
  bool complex = false, sparse = false;
  if (kind >= 224) classid = static_cast<std::int32_t>(kind % 16);  // any class id, unknown too
  else if (kind >= 216) complex = true;
  else if (kind >= 208) sparse = true;
  std::int64_t n;
  if (dimension) n = in.byte() % 8 == 0 ? in.byte() % 3 : 1;
  else n = in.byte() % 4 == 0 ? in.byte() * 4 : in.byte() % 40;
  standin::Array a(standin::create_array(classid, {n, 1}, complex, sparse));
  if (classid != standin::kDoubleClass) return a;
  double* d = static_cast<double*>(standin::data_of(a.get()));
  for (std::int64_t i = 0; i < n; ++i) {
    const std::uint8_t pick = in.byte();
    if (dimension) {
      d[i] = pick < 200 ? kDimensions[pick % (sizeof kDimensions / sizeof *kDimensions)]
                        : (pick - 228) / 8.0;
    } else {
      d[i] = pick < 16 ? in.raw_double() : (pick - 128) / 64.0;
    }
  }
  return a;
}

// The fast kernel on two threads when the call names none, whatever its size, so that the team's
// split is fuzzed on every call.
void fast_on_two_threads(double* O1, double* O2, double* O3, double* O4, const double* I1,
                         const double* I2, const double* I3, const double* I4, const double* I5,
                         const double* I6, const double* I7, const double* I8,
                         const std::int64_t& N1, const std::int64_t& N2, const std::int64_t& N3,
                         const std::int64_t& N4, const std::int64_t& N5, int threads) {
  varnholt::fast::MOMENTKERNEL(O1, O2, O3, O4, I1, I2, I3, I4, I5, I6, I7, I8, N1, N2, N3, N4, N5,
                               threads >= 1 ? threads : 2);
}

// ---- the functions called by name ----

const double kNan = __builtin_nan(""), kInf = __builtin_inf();

// Steps, orders, counts, Keep entries and thread counts worth trying.
const double kScalars[] = {kNan,    kInf, -kInf,  -1,         -0.5,   -0.0, 0,   0.5,
                           1,       1.5,  2,      3,          4,      5,    256, 1e9,
                           1e9 + 1, 2e9,  0x1p53, 0x1p53 + 2, 0x1p63, 1e300};
const char* const kNames[] = {"Order",   "Keep",     "Layout", "Method",
                              "Threads", "Progress", "keep",   "LAYOUT",
                              "Kee",     "Colour",   "",       "ProgressDisplayLong",
                              "Order ",  "Value",    "Output", "output"};
const char* const kWords[] = {"variance",
                              "Covariance",
                              "full",
                              "packed",
                              "fast",
                              "current",
                              "legacy",
                              "auto",
                              "Packed",
                              "LEGACY",
                              "",
                              "folded",
                              "packedpackedpackedpacked",
                              "fas"};
// Beside an extent of zero (an empty array), as the hosts allow.
const std::int64_t kHugeExtents[] = {std::int64_t{1} << 31, std::int64_t{1} << 40,
                                     std::int64_t{1} << 62, INT64_MAX / 3};

template <class T, std::size_t N>
const T& pick(Bytes& in, const T (&table)[N]) {
  return table[in.byte() % N];
}

std::int64_t power(std::int64_t n, int j) {
  std::int64_t p = 1;
  for (int i = 0; i < j; ++i)
    p *= n;
  return p;
}
std::int64_t packed_count(std::int64_t n, int j) {
  std::int64_t c = 1;
  for (int i = 1; i <= j; ++i)
    c = c * (n + i - 1) / i;
  return c;
}

standin::Array double_array(Bytes& in, const std::vector<std::int64_t>& dims) {
  standin::Array a(standin::create_array(standin::kDoubleClass, dims));
  double* d = static_cast<double*>(standin::data_of(a.get()));
  for (std::int64_t i = 0; i < standin::numel_of(a.get()); ++i) {
    const std::uint8_t b = in.byte();
    d[i] = b < 8 ? in.raw_double() : (b - 128) / 256.0;
  }
  return a;
}

// Text as a row, or (rarely) as a column or a matrix of two rows, which is no text here.
standin::Array text(Bytes& in, const std::string& word) {
  const std::uint8_t shape = in.byte();
  if (shape < 240 || word.size() < 2) return standin::make_text(word);
  const std::int64_t n = static_cast<std::int64_t>(word.size());
  standin::Array a(
      standin::create_array(standin::kCharClass, shape % 2 ? std::vector<std::int64_t>{n, 1}
                                                           : std::vector<std::int64_t>{2, n / 2}));
  auto* chars = static_cast<std::uint16_t*>(standin::data_of(a.get()));
  for (std::int64_t i = 0; i < standin::numel_of(a.get()); ++i)
    chars[i] = static_cast<unsigned char>(word[static_cast<std::size_t>(i)]);
  return a;
}

// The array of order j over n variables for R rows, as its role wants it, in any of its
// layouts, or a little off: transposed, one extent off by one, a trailing singleton; rarely of
// another class, nested in a cell, or empty with a huge extent. Leading singletons make R
// [R, 1, ..., 1].
standin::Array role_array(Bytes& in, std::int64_t R, std::int64_t n, int j, int leading = 0) {
  const std::uint8_t form = in.byte(), kind = in.byte();
  std::vector<std::int64_t> d;
  switch (form % 8) {
    case 3:
    case 4:
      d = {R, packed_count(n, j)};
      break;
    case 5:
      d.assign(static_cast<std::size_t>(j + 1), n);
      d[0] = R;
      break;
    case 6:
      d = {power(n, j), R};
      break;
    case 7:
      d = {R, power(n, j)};
      d[in.byte() % 2] += in.byte() % 3 - 1;
      break;
    default:
      d = {R, power(n, j)};
      break;
  }
  if (form >= 248) d.push_back(1);
  for (auto& e : d)
    e = e < 0 ? 0 : e;
  if (kind >= 248) {
    d[0] = 0;
    d[1] = pick(in, kHugeExtents);
  }
  d.insert(d.begin() + 1, static_cast<std::size_t>(leading), 1);
  // A few thousand elements at most: huge extents only beside a zero.
  std::int64_t count = 1;
  for (std::int64_t e : d)
    if (__builtin_mul_overflow(count, e, &count)) count = INT64_MAX;
  if (count > 4096) d[d[0] > d[1] ? 1 : 0] = 0;
  if (kind >= 240 && kind < 248)
    return standin::Array(standin::create_array(kind % 16, d, false, false));
  if (kind >= 236 && kind < 240)
    return standin::Array(
        standin::create_array(standin::kDoubleClass, d, kind % 2 == 0, kind % 2 == 1));
  if (kind >= 232 && kind < 236) {
    std::vector<standin::Array> one;
    one.push_back(double_array(in, d));
    return standin::make_cell({1, 1}, std::move(one));
  }
  return double_array(in, d);
}

// F or G: a cell of k role arrays (rows R), as a row, a column or a square of cells; rarely
// no cell at all.
standin::Array role_cell(Bytes& in, int k, std::int64_t R, std::int64_t n) {
  const std::uint8_t shape = in.byte();
  if (shape >= 250) return double_array(in, {R, n});
  std::vector<standin::Array> arrays;
  for (int j = 1; j <= k; ++j)
    arrays.push_back(role_array(in, R, n, j));
  const std::vector<std::int64_t> dims = shape >= 240 && k == 4 ? std::vector<std::int64_t>{2, 2}
                                         : shape % 2            ? std::vector<std::int64_t>{k, 1}
                                                                : std::vector<std::int64_t>{1, k};
  return standin::make_cell(dims, std::move(arrays));
}

standin::Array scalar(Bytes& in) {
  const std::uint8_t b = in.byte();
  return standin::make_scalar(b < 128 ? b % 5 : pick(in, kScalars));
}

// An option value of any kind: a number, a word, a logical, a list of step counts, [], a cell,
// an integer.
standin::Array option_value(Bytes& in) {
  const std::uint8_t kind = in.byte();
  switch (kind % 8) {
    case 1:
      return text(in, pick(in, kWords));
    case 2: {
      standin::Array a(standin::create_array(standin::kLogicalClass, {1, 1}));
      *static_cast<unsigned char*>(standin::data_of(a.get())) = in.byte() % 2;
      return a;
    }
    case 3: {
      const std::int64_t count = in.byte() % 7;
      standin::Array a = standin::make_double({1, count});
      double* d = static_cast<double*>(standin::data_of(a.get()));
      for (std::int64_t i = 0; i < count; ++i) {
        const std::uint8_t b = in.byte();
        d[i] = b < 224 ? b % 4 : pick(in, kScalars);
      }
      return a;
    }
    case 4:
      return standin::make_double({0, 0});
    case 5:
      return standin::make_cell({1, 1}, {});
    case 6:
      return standin::Array(standin::create_array(standin::kInt32Class, {1, 1}));
    default:
      return scalar(in);
  }
}

// A poll routine that stops the call after a budget of polls, as Ctrl-C would; the budget also
// ends any call that would run on for ages (2^53 steps).
struct Interrupted : std::exception {
  const char* what() const noexcept override { return "interrupted"; }
};
thread_local std::int64_t t_polls_left = 0;
void poll_budget() {
  if (--t_polls_left < 0) throw Interrupted();
}

// The inputs of one call of the function `entry` (0 to 5: varnholt_propagate, 6:
// varnholt_tuples, 7: varnholt_pack, 8: varnholt_unpack, 9: varnholt_taylor, 10:
// varnholt_moments).
std::vector<standin::Array> named_call_inputs(Bytes& in, int entry) {
  std::vector<standin::Array> a;
  const std::uint8_t shape = in.byte();
  std::int64_t R = shape % 6, n = (shape / 6) % 5;
  if (shape >= 250) {
    R = pick(in, kHugeExtents);  // rows of empty arrays
    n = 0;
  }
  if (entry <= 5) {
    const std::uint8_t counts = in.byte();
    const int k = counts % 6, kG = counts >= 224 ? (counts / 8) % 6 : k;
    a.push_back(role_cell(in, k, R, n));
    a.push_back(role_cell(in, kG, n, n));
    a.push_back(scalar(in));
    const int pairs = in.byte() % 6;
    for (int i = 0; i < pairs; ++i) {
      const std::uint8_t b = in.byte();
      a.push_back(b >= 248 ? scalar(in) : text(in, pick(in, kNames)));
      if (i + 1 < pairs || b % 4 != 0) a.push_back(option_value(in));  // rarely no value
    }
  } else if (entry >= 9) {
    // D as varnholt_propagate returns it, one slot ([R, 1, ...]), or a little off, at any order
    // up to one beyond the highest (over at most two variables past order five, where full
    // arrays grow as n^k); then H or Sigma [n, n] (P = n points), or a little off; options.
    const int k = in.byte() % (varnholt::kMaxOrder + 2);
    if (k > 5) n = std::min<std::int64_t>(n, 2);
    std::vector<standin::Array> D;
    for (int j = 1; j <= k; ++j)
      D.push_back(role_array(in, R, n, j, in.byte() % 4 == 0 ? 0 : 1));
    a.push_back(standin::make_cell({1, k}, std::move(D)));
    a.push_back(role_array(in, n, n, 1));
    const int pairs = in.byte() % 4;
    for (int i = 0; i < pairs; ++i) {
      a.push_back(text(in, pick(in, kNames)));
      a.push_back(in.byte() % 2 ? option_value(in) : role_array(in, R, 1, 1));
    }
  } else if (entry == 6) {
    a.push_back(scalar(in));
    a.push_back(scalar(in));
  } else {
    const int j = 1 + in.byte() % 4;
    const std::uint8_t lead = in.byte();  // rarely many leading extents
    const int leading = lead >= 224 ? lead % 10 : 0;
    a.push_back(role_array(in, R, n, entry == 7 ? j : 2 + in.byte() % 2, leading));
    if (entry == 8) a.push_back(scalar(in));
    a.push_back(scalar(in));
  }
  const std::uint8_t count_change = in.byte();
  if (count_change >= 252) a.pop_back();                                   // one input short
  if (count_change >= 248 && count_change < 252) a.push_back(scalar(in));  // one too many
  return a;
}

// The doubles an input holds, its cell elements' included, to check that nothing changed.
void held_values(MxArray* a, std::vector<double>& out) {
  if (standin::class_of(a) == standin::kDoubleClass) {
    const std::vector<double> v = standin::values_of(a);
    out.insert(out.end(), v.begin(), v.end());
  }
  if (standin::class_of(a) == standin::kCellClass)
    for (std::int64_t i = 1; i <= standin::numel_of(a); ++i) {
      MxArray* const cell = a;
      MxArray* e = MXGETCELL730(&cell, &i);
      if (e != nullptr) held_values(e, out);
    }
}

// An element of an uninitialised output that nothing wrote.
bool holds_unwritten(MxArray* a) {
  if (standin::class_of(a) != standin::kDoubleClass) return false;
  const double* d = static_cast<const double*>(standin::data_of(a));
  for (std::int64_t i = 0; i < standin::numel_of(a); ++i) {
    std::uint64_t bits;
    std::memcpy(&bits, d + i, sizeof bits);
    if (bits == kUnwrittenBits) return true;
  }
  return false;
}

void check_call(const standin::CallResult& r, bool named) {
  if (!r.ok) {
    // The entry's own errors only, each with an identifier and a message; the interrupt
    // passes through as it would to the host.
    if (r.error_id == "standin:uncaught" && r.error_message != "interrupted") std::abort();
    if (r.error_id.empty() || r.error_message.empty()) std::abort();
    if (named && r.error_id.rfind("varnholt:", 0) != 0 && r.error_id != "MATLAB:nomem" &&
        r.error_id != "standin:uncaught")
      std::abort();
    return;
  }
  for (const standin::Array& out : r.outputs)
    if (out == nullptr || holds_unwritten(out.get())) std::abort();
}

int run_named(Bytes& in, int entry) {
  const std::uint8_t nlhs = in.byte() % 6;
  t_polls_left = std::int64_t{1} + in.byte() * 64;
  std::vector<standin::Array> owned = named_call_inputs(in, entry);
  std::vector<MxArray*> inputs;
  std::vector<double> before;
  for (auto& a : owned) {
    inputs.push_back(a.get());
    held_values(a.get(), before);
  }
  namespace gw = varnholt::gateway;
  gw::EntryFn* const fn = entry <= 5   ? &gw::propagate_mexfunction
                          : entry == 6 ? &gw::tuples_mexfunction
                          : entry == 7 ? &gw::pack_mexfunction
                          : entry == 8 ? &gw::unpack_mexfunction
                          : entry == 9 ? &gw::answer_entry<varnholt::engine::answer_taylor>
                                       : &gw::answer_entry<varnholt::engine::answer_moments>;
  const std::int64_t live = standin::live_arrays();
  standin::CallResult r;
  {
    const varnholt::InterruptPollScope budget(&poll_budget);
    standin::set_array_byte_limit(std::int64_t{64} << 20);  // beyond: the host's out-of-memory
    r = standin::call_in_frame([fn](const std::int64_t* l, MxArray** plhs, const std::int64_t* n,
                                    MxArray* const* prhs) {
      varnholt::gateway::run_entry([&] { fn(*l, plhs, *n, prhs); });
    },
                               nlhs, inputs);
    standin::set_array_byte_limit(-1);
  }
  check_call(r, true);
  if (standin::live_arrays() != live + static_cast<std::int64_t>(r.outputs.size())) std::abort();
  r.outputs.clear();
  if (standin::live_arrays() != live) std::abort();
  std::vector<double> after;
  for (auto& a : owned)
    held_values(a.get(), after);
  if (after.size() != before.size() ||
      (!after.empty() &&
       std::memcmp(after.data(), before.data(), after.size() * sizeof(double)) != 0))
    std::abort();
  return 0;
}

}  // namespace

// Progress lines of the forced display go to the stand-in's stdout: away with them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in(data, size);
  // A first byte of 241 to 249, 251 or 254 (where no seed of the thirteen-input call begins)
  // picks a function called by name; any other, by its remainder, a thirteen-input library.
  const std::uint8_t first = in.byte();
  if (first >= 241 && first <= 249) return run_named(in, first - 241);
  if (first == 251 || first == 254) return run_named(in, first == 251 ? 9 : 10);
  const int library = first % 3;  // current, legacy, fast (threaded, up to 14 inputs)
  const std::uint8_t counts = in.byte();
  const std::int64_t nlhs = counts % 6;
  const int nrhs = (counts >> 3) % 8 == 0 ? 12 + (counts >> 6) % 3 : 13;

  std::vector<standin::Array> owned;
  for (int k = 1; k <= nrhs; ++k) owned.push_back(random_array(in, k >= 9));
  std::vector<MxArray*> inputs;
  std::vector<std::vector<double>> values;
  for (auto& a : owned) {
    inputs.push_back(a.get());
    values.push_back(standin::class_of(a.get()) == standin::kDoubleClass ? standin::values_of(a.get())
                                                                       : std::vector<double>{});
  }

  const std::int64_t live = standin::live_arrays();
  varnholt::MomentKernelFn* kernel =
      library == 0 ? &varnholt::current::MOMENTKERNEL : &varnholt::legacy::MOMENTKERNEL;
  standin::CallResult r = standin::call_in_frame(
      [kernel, library](const std::int64_t* l, MxArray** plhs, const std::int64_t* n,
                        MxArray* const* prhs) {
        varnholt::gateway::run_entry([&] {
          if (library == 2)
            varnholt::gateway::run_mexfunction_threaded(*l, plhs, *n, prhs, &fast_on_two_threads);
          else
            varnholt::gateway::run_mexfunction(*l, plhs, *n, prhs, kernel);
        });
      },
      nlhs, inputs);
  check_call(r, false);
  const std::int64_t handed_back = static_cast<std::int64_t>(r.outputs.size());
  if (standin::live_arrays() != live + handed_back) std::abort();
  r.outputs.clear();
  if (standin::live_arrays() != live) std::abort();
  for (std::size_t k = 0; k < owned.size(); ++k) {
    if (values[k].empty()) continue;
    if (std::memcmp(values[k].data(), standin::data_of(owned[k].get()),
                    values[k].size() * sizeof(double)) != 0)
      std::abort();
  }
  return 0;
}

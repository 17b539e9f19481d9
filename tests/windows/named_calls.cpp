// named_calls OUT_DIR: a fixed table of calls of the functions called by name above order four
// and of jet operations, through the stand-in host and the library files of this build (build/host
// on Linux, build/win64 on Windows). For call I it prints one line (the function, then each
// output's shape, or the error's identifier and message) and writes every output's bits to
// OUT_DIR/callI.bin; same_as_linux.sh compares both systems' lines and files. Exits 1 when a call
// fails that should succeed, or succeeds or fails otherwise than its row expects.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "standin/mex_host.hpp"
#include "tests/gateway/host_call.hpp"

namespace {

using standin::Array;
using Tuple = std::vector<std::int64_t>;

// A value of row r at a sorted index tuple, symmetric in the tuple by construction, in about
// [-0.5, 0.5] / 2^order so that series of high order stay small.
double entry(std::int64_t r, const Tuple& t, double scale) {
  std::int64_t key = 31 * r + 7;
  for (std::int64_t i : t)
    key = key * 13 + i + 1;
  return scale * (static_cast<double>(key % 1009) / 1009.0 - 0.5) /
         static_cast<double>(1 << t.size());
}

// The sorted tuples of j indices below n, first index slowest.
std::vector<Tuple> sorted_tuples(std::int64_t n, int j) {
  std::vector<Tuple> all;
  Tuple t(static_cast<std::size_t>(j), 0);
  for (;;) {
    all.push_back(t);
    int p = j - 1;
    while (p >= 0 && t[static_cast<std::size_t>(p)] == n - 1)
      --p;
    if (p < 0) return all;
    const std::int64_t v = t[static_cast<std::size_t>(p)] + 1;
    for (int q = p; q < j; ++q)
      t[static_cast<std::size_t>(q)] = v;
  }
}

// A symmetric derivative array of order j of rows functions of n variables, column-major.
// Packed: [rows, C(n+j-1, j)]; full: [rows, n^j], each column the value at its sorted tuple.
Array derivative_array(std::int64_t rows, std::int64_t n, int j, bool packed, double scale) {
  std::vector<Tuple> columns;
  if (packed) {
    columns = sorted_tuples(n, j);
  } else {
    std::int64_t count = 1;
    for (int k = 0; k < j; ++k)
      count *= n;
    for (std::int64_t c = 0; c < count; ++c) {
      Tuple t;
      for (std::int64_t rest = c; static_cast<int>(t.size()) < j; rest /= n)
        t.push_back(rest % n);
      std::sort(t.begin(), t.end());
      columns.push_back(t);
    }
  }
  std::vector<double> v;
  for (const Tuple& t : columns)
    for (std::int64_t r = 0; r < rows; ++r)
      v.push_back(entry(r, t, scale));
  return standin::make_double({rows, static_cast<std::int64_t>(columns.size())}, v);
}

// {D1, ..., DK} of rows functions of n variables.
Array arrays_cell(std::int64_t rows, std::int64_t n, int order, bool packed, double scale) {
  std::vector<Array> arrays;
  for (int j = 1; j <= order; ++j)
    arrays.push_back(derivative_array(rows, n, j, packed, scale));
  return standin::make_cell({1, order}, std::move(arrays));
}

// {D1, ..., DK} as varnholt_propagate returns them for one slot: Dj [rows, 1, C(n+j-1, j)].
Array slot_cell(std::int64_t rows, std::int64_t n, int order) {
  std::vector<Array> arrays;
  for (int j = 1; j <= order; ++j) {
    const Array d = derivative_array(rows, n, j, true, 1.0);
    const std::int64_t columns = standin::dims_of(d.get())[1];
    arrays.push_back(standin::make_double({rows, 1, columns}, standin::values_of(d.get())));
  }
  return standin::make_cell({1, order}, std::move(arrays));
}

// Coefficients of a jet [rows, columns] with constant terms from 1.25 to 2: a valid argument of
// divide, reciprocal, power and sqrt.
Array jet(std::int64_t rows, std::int64_t columns, std::int64_t shift = 0) {
  std::vector<double> v;
  for (std::int64_t c = 0; c < columns; ++c)
    for (std::int64_t r = 0; r < rows; ++r)
      v.push_back(c == 0 ? 1.25 + 0.25 * static_cast<double>(r % 4) : entry(r + shift, {c}, 1.0));
  return standin::make_double({rows, columns}, v);
}

Array number(double x) {
  return standin::make_scalar(x);
}
Array text(const char* s) {
  return standin::make_text(s);
}
Array matrix(std::int64_t rows, std::int64_t columns, double from, double step) {
  std::vector<double> v;
  for (std::int64_t i = 0; i < rows * columns; ++i)
    v.push_back(from + step * static_cast<double>(i));
  return standin::make_double({rows, columns}, v);
}

struct Call {
  const char* function;
  int outputs;
  std::function<std::vector<Array>()> inputs;
  const char* error_id = "";  // the error the call must raise, "" for none
};

template <typename... A>
std::vector<Array> list(A... a) {
  std::vector<Array> v;
  (v.push_back(std::move(a)), ...);
  return v;
}

// Columns of a jet over n variables of order K: C(n+K, K).
std::int64_t jet_columns(std::int64_t n, int K) {
  std::int64_t c = 1;
  for (int k = 1; k <= K; ++k)
    c = c * (n + k) / k;
  return c;
}

const std::vector<Call> kCalls = {
    // Orders 6, 11 and 12: full and packed inputs and outputs, the series and automatic methods;
    // the fast method refuses order 6.
    {"varnholt_propagate", 6,
     [] {
       return list(arrays_cell(5, 3, 6, true, 1.0), arrays_cell(3, 3, 6, true, 0.8), number(3),
                   text("Method"), text("series"), text("Layout"), text("full"));
     }},
    {"varnholt_propagate", 6,
     [] {
       return list(arrays_cell(5, 3, 6, false, 1.0), arrays_cell(3, 3, 6, false, 0.8), number(3),
                   text("Keep"), matrix(1, 3, 0, 1), text("Layout"), text("packed"),
                   text("Threads"), number(3));
     }},
    {"varnholt_propagate", 12,
     [] {
       return list(arrays_cell(3, 2, 12, true, 1.0), arrays_cell(2, 2, 12, false, 0.8), number(2),
                   text("Method"), text("auto"), text("Layout"), text("packed"));
     }},
    {"varnholt_propagate", 11,
     [] {
       return list(arrays_cell(9, 2, 12, false, 1.0), arrays_cell(2, 2, 12, true, 0.8), number(2),
                   text("Method"), text("series"), text("Order"), number(11));
     }},
    {"varnholt_propagate", 6,
     [] {
       return list(arrays_cell(5, 3, 6, true, 1.0), arrays_cell(3, 3, 6, true, 0.8), number(1),
                   text("Method"), text("fast"));
     },
     "varnholt:propagate:order"},
    // The layouts above order four.
    {"varnholt_tuples", 1, [] { return list(number(3), number(6)); }},
    {"varnholt_tuples", 1, [] { return list(number(2), number(12)); }},
    {"varnholt_pack", 1, [] { return list(derivative_array(4, 3, 6, false, 1.0), number(6)); }},
    {"varnholt_pack", 1, [] { return list(matrix(2, 729, 0, 1), number(6)); },
     "varnholt:layout:notSymmetric"},
    {"varnholt_unpack", 1,
     [] { return list(derivative_array(4, 3, 6, true, 1.0), number(3), number(6)); }},
    {"varnholt_unpack", 1,
     [] { return list(derivative_array(2, 2, 12, true, 1.0), number(2), number(12)); }},
    // Answers above order four.
    {"varnholt_taylor", 1, [] { return list(slot_cell(4, 3, 6), matrix(3, 5, -0.3, 0.05)); }},
    {"varnholt_taylor", 1,
     [] {
       return list(slot_cell(3, 2, 12), matrix(2, 4, -0.2, 0.1), text("Value"), matrix(3, 1, 1, 1));
     }},
    {"varnholt_moments", 2,
     [] {
       return list(slot_cell(4, 3, 6),
                   standin::make_double({3, 3}, {0.04, 0.01, 0, 0.01, 0.09, 0.02, 0, 0.02, 0.01}));
     }},
    {"varnholt_moments", 2,
     [] {
       return list(slot_cell(3, 2, 8), standin::make_double({2, 2}, {0.01, 0.002, 0.002, 0.03}),
                   text("Output"), text("variance"));
     }},
    // Jet arithmetic (no elementary function whose value comes from the system's maths library,
    // whose last bit may differ; sqrt is exact everywhere).
    {"varnholt_jet_op", 1,
     [] { return list(text("variables"), matrix(3, 1, 0.5, 0.25), number(6)); }},
    {"varnholt_jet_op", 1,
     [] {
       return list(text("multiply"), number(3), number(6), jet(4, jet_columns(3, 6)), number(3),
                   number(6), jet(4, jet_columns(3, 6), 5));
     }},
    {"varnholt_jet_op", 1,
     [] {
       return list(text("divide"), number(2), number(12), jet(3, jet_columns(2, 12)), number(2),
                   number(12), jet(3, jet_columns(2, 12), 5));
     }},
    {"varnholt_jet_op", 1,
     [] { return list(text("reciprocal"), number(2), number(8), jet(3, jet_columns(2, 8))); }},
    {"varnholt_jet_op", 1,
     [] { return list(text("sqrt"), number(3), number(6), jet(2, jet_columns(3, 6))); }},
    {"varnholt_jet_op", 1,
     [] {
       return list(text("power"), number(2), number(8), jet(3, jet_columns(2, 8)), number(3));
     }},
    {"varnholt_jet_op", 1,
     [] {
       return list(text("compose"), number(2), number(10), jet(3, jet_columns(2, 10)),
                   matrix(3, 11, -1, 0.125));
     }},
    {"varnholt_jet_op", 1,
     [] {
       return list(text("linear"), matrix(2, 3, -1, 0.5), number(3), number(6),
                   jet(3, jet_columns(3, 6)));
     }},
    {"varnholt_jet_op", 1,
     [] {
       return list(text("derivatives"), number(2), number(12), jet(3, jet_columns(2, 12)),
                   number(9));
     }},
    {"varnholt_jet_op", 1,
     [] {
       return list(text("from_derivatives"), number(2), matrix(3, 1, 0.5, 1),
                   arrays_cell(3, 2, 7, true, 1.0));
     }},
    {"varnholt_jet_op", 1,
     [] {
       return list(text("taylor_from_derivatives"), derivative_array(3, 3, 6, true, 1.0), number(3),
                   number(6));
     }},
    {"varnholt_jet_op", 1,
     [] {
       return list(text("multiply"), number(2), number(12), jet(3, jet_columns(2, 12)), number(2),
                   number(11), jet(3, jet_columns(2, 11)));
     },
     "varnholt:jets:mismatch"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: named_calls OUT_DIR\n";
    return 1;
  }
  int failed = 0;
  for (std::size_t i = 0; i < kCalls.size(); ++i) {
    const Call& c = kCalls[i];
    const standin::MexLibrary library(varnholt::testing::library_file(c.function));
    const std::vector<Array> inputs = c.inputs();
    std::vector<MxArray*> handles;
    for (const Array& a : inputs)
      handles.push_back(a.get());
    const standin::CallResult r = library.call(c.outputs, handles);
    std::cout << i << " " << c.function << ":";
    std::ofstream bits(std::string(argv[1]) + "/call" + std::to_string(i) + ".bin",
                       std::ios::binary);
    if (r.ok) {
      for (const Array& out : r.outputs) {
        std::cout << " [";
        const std::vector<std::int64_t>& dims = standin::dims_of(out.get());
        for (std::size_t k = 0; k < dims.size(); ++k)
          std::cout << (k ? " " : "") << dims[k];
        std::cout << "]";
        const std::vector<double> v = standin::values_of(out.get());
        bits.write(reinterpret_cast<const char*>(v.data()),
                   static_cast<std::streamsize>(v.size() * sizeof(double)));
      }
    } else {
      std::cout << " error " << r.error_id << ": " << r.error_message;
    }
    std::cout << "\n";
    if (r.error_id != c.error_id) {
      std::cout << "  expected " << (*c.error_id ? c.error_id : "no error") << "\n";
      failed = 1;
    }
  }
  return failed;
}

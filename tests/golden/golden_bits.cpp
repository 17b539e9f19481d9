/*
 * Stores a test problem and its outputs as text and reads them back bit for bit. Each double is
 * written as the 16 hex digits of its bit pattern, so NaNs and signed zeros survive. The writer
 * puts the extents first, then the inputs, then the outputs and a closing "end", by which the
 * reader tells a whole case from one cut short.
 */
#include "tests/golden/golden_bits.hpp"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace varnholt::testing {

namespace {

void write_array(std::ostream& os, const std::string& name, const std::vector<double>& a) {
  os << name << ' ' << a.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::uint64_t bits;
    std::memcpy(&bits, &a[i], sizeof bits);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016" PRIx64, bits);
    os << (i % 8 == 0 ? "\n  " : " ") << hex;
  }
  os << '\n';
}

bool read_array(std::istream& is, std::string& name, std::vector<double>& a) {
  std::size_t n = 0;
  if (!(is >> name)) return false;
  // No count follows this word and a is left untouched, so the caller must test the name before
  // using the values.
  if (name == "end") return true;
  if (!(is >> n)) return false;
  a.resize(n);
  for (double& x : a) {
    std::string hex;
    if (!(is >> hex) || hex.size() != 16) return false;
    const std::uint64_t bits = std::stoull(hex, nullptr, 16);
    std::memcpy(&x, &bits, sizeof x);
  }
  return true;
}

}  // namespace

void write_golden(std::ostream& os, const GoldenCase& c) {
  const Dims& d = c.problem.d;
  os << "case " << d.N1 << ' ' << d.N2 << ' ' << d.N3 << ' ' << d.N4 << ' ' << d.N5 << '\n';
  for (int k = 0; k < 8; ++k)
    write_array(os, "in" + std::to_string(k + 1), c.problem.in[k]);
  for (const auto& [name, values] : c.outputs)
    write_array(os, name, values);
  os << "end\n";
}

// On false, c may already be partly filled.
bool read_golden(std::istream& is, GoldenCase& c) {
  std::string word;
  Dims& d = c.problem.d;
  if (!(is >> word) || word != "case" || !(is >> d.N1 >> d.N2 >> d.N3 >> d.N4 >> d.N5))
    return false;
  c.outputs.clear();
  for (;;) {
    std::string name;
    std::vector<double> values;
    if (!read_array(is, name, values)) return false;
    if (name == "end") return true;
    // For example, in3 goes to problem.in[2], while a name such as in9 is kept as an output.
    if (name.size() == 3 && name.compare(0, 2, "in") == 0 && name[2] >= '1' && name[2] <= '8')
      c.problem.in[name[2] - '1'] = values;
    else
      c.outputs[name] = values;
  }
}

}  // namespace varnholt::testing

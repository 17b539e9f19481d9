// Builds the thirteen inputs of a call for the stand-in host from a test problem.
#pragma once

#include <string>
#include <vector>

#include "standin/mex_host.hpp"
#include "tests/support/fixtures.hpp"

namespace varnholt::testing {

struct HostCall {
  std::vector<standin::Array> inputs;  // IN1..IN8, then the five scalars

  std::vector<MxArray*> handles() const {
    std::vector<MxArray*> h;
    for (const auto& a : inputs) h.push_back(a.get());
    return h;
  }
  void replace(int position, standin::Array a) { inputs[position - 1] = std::move(a); }
};

// The problem's arrays as column vectors and its dimensions as scalars; scalars, when given,
// replace the dimensions as passed (fractional values, say).
inline HostCall host_call(const Problem& p, const std::vector<double>& scalars = {}) {
  HostCall c;
  for (int k = 0; k < 8; ++k)
    c.inputs.push_back(standin::make_double({static_cast<std::int64_t>(p.in[k].size()), 1}, p.in[k]));
  const double dims[5] = {double(p.d.N1), double(p.d.N2), double(p.d.N3), double(p.d.N4),
                          double(p.d.N5)};
  for (int k = 0; k < 5; ++k)
    c.inputs.push_back(standin::make_scalar(scalars.empty() ? dims[k] : scalars[k]));
  return c;
}

// The file of a library built for the stand-in host: NAME.so here, NAME.mexw64 in the Windows build.
#ifndef VARNHOLT_LIBRARY_SUFFIX
#define VARNHOLT_LIBRARY_SUFFIX ".so"
#endif
inline std::string library_file(const std::string& name) {
  return std::string(VARNHOLT_HOST_DIR) + "/" + name + VARNHOLT_LIBRARY_SUFFIX;
}

}  // namespace varnholt::testing

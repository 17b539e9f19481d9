// The order stages of one step. Each reads only the previous state in the workspace and the
// transition arrays, and writes slot v of one output (every arrangement of its trailing indices).
#pragma once

#include <cstdint>

#include "kernel_current/extents.hpp"
#include "tests/reference/current_workspace.hpp"

namespace varnholt::reference::current {

// Transition derivative arrays: IN5 [N5, N5], IN6 [N5, N5^2], IN7 [N5, N5^3], IN8 [N5, N5^4].
struct Transition {
  const double* IN5;
  const double* IN6;
  const double* IN7;
  const double* IN8;
};

void order_one_stage(const Extents& e, std::int64_t v, Workspace& w, const Transition& g,
                     double* OUT1);
void order_two_stage(const Extents& e, std::int64_t v, Workspace& w, const Transition& g,
                     double* OUT2);
void order_three_stage(const Extents& e, std::int64_t v, Workspace& w, const Transition& g,
                       double* OUT3);
void order_four_stage(const Extents& e, std::int64_t v, Workspace& w, const Transition& g,
                      double* OUT4);

// Symmetric fills: copy the sorted column OUT3(:, v, i, j, k) (i <= j <= k), or
// OUT4(:, v, l, i, j, k) (l <= i <= j <= k), unchanged to every other arrangement of the same index
// values in slot v. Indices are zero-based.
void fill_three(const Extents& e, std::int64_t v, std::int64_t i, std::int64_t j, std::int64_t k,
                double* OUT3);
void fill_four(const Extents& e, std::int64_t v, std::int64_t l, std::int64_t i, std::int64_t j,
               std::int64_t k, double* OUT4);

}  // namespace varnholt::reference::current

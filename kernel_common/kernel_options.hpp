// How a kernel runs one call. Every choice gives the same bits; only speed and memory differ.
// The libraries run with default_options(); tests and benchmarks set each field explicitly.
#pragma once

#include <cstdint>

#include "kernel_common/isa.hpp"

namespace varnholt {

// The way through a kernel: the current kernel chooses between plain loops, its one-row stages
// and its blocked stages by size (kernel_current/route.hpp); the legacy kernel between rows in
// groups of four (vector lanes, "blocked") and one row at a time ("one row", also its plain
// loops) by workspace. A forced route is taken where it can be: the one-row stages need N4 = 1,
// and legacy groups of four still fall back to one row beyond the workspace bound.
enum class Route { by_size, plain_loops, one_row, blocked };

struct KernelOptions {
  // The set asked for: the call's context runs the widest from it on that the processor runs
  // (call_context.hpp); default_options() asks for the widest of all.
  Isa isa = Isa::portable;
  Route route = Route::by_size;
  // Doubles of scratch the current kernel's blocked stages may use; 0 keeps the default.
  std::int64_t scratch_doubles = 0;
};

inline KernelOptions default_options() {
  return KernelOptions{kWidestFirst[0], Route::by_size, 0};
}

}  // namespace varnholt

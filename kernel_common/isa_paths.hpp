// The one list of the instruction sets with a vector path, and the tables of paths built from
// it. Macros only, no inline function: the sources compiled with a set's flags include it, and
// an inline function compiled there could be the one the linker keeps for every caller.
#pragma once

// Every instruction set with a path, widest first: the order in which they are tried, the
// portable path last. X(set, a, b) is expanded for each, a and b passed through. `set` names the
// enumerator of Isa (isa.hpp), the namespace of its routines, the suffix of its sources
// (NAME_set.cpp: each kernel's and compute/'s, which cmake/VarnholtIsa.cmake reads from these
// lines) and its feature test set_available() (isa.hpp). Every kernel has a source for every
// set; built for another processor family, a source compiles to its portable fallback, which is
// never chosen. A new path is a line here, its feature test and lane type (lanes.inc) and its
// sources.
#define VARNHOLT_ISA_PATHS(X, a, b) \
  X(avx512, a, b)                   \
  X(avx2, a, b)                     \
  X(portable, a, b)

// A kernel's table of paths, from the functions `const Entry& <set>_<getter>();` of every set:
//   VARNHOLT_DECLARE_PATHS(Entry, getter)  declares them, each defined in its set's source;
//   VARNHOLT_PATHS(getter)                 is their entries' PathTable (isa.hpp), indexed by Isa.
#define VARNHOLT_DECLARE_PATH(set, Entry, getter) const Entry& set##_##getter();
#define VARNHOLT_PATH_OF(set, unused, getter) &set##_##getter(),
#define VARNHOLT_DECLARE_PATHS(Entry, getter) \
  VARNHOLT_ISA_PATHS(VARNHOLT_DECLARE_PATH, Entry, getter)
#define VARNHOLT_PATHS(getter) \
  { VARNHOLT_ISA_PATHS(VARNHOLT_PATH_OF, , getter) }

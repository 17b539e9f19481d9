// The one list of the instruction sets with a vector path, and the tables of paths built from
// it. Macros only, no inline function: the sources compiled with a set's flags include it, and
// an inline function compiled there could be the one the linker keeps for every caller.
#pragma once

// Every instruction set with a path, widest first: the order in which they are tried, the
// portable path last. X(set, flags, a, b) is expanded for each, a and b passed through. `set`
// names the enumerator of Isa (isa.hpp), the namespace of its routines and its file
// kernel_common/isa_<set>.inc (its feature test <set>_available(), the lanes it runs); `flags`
// are the compiler's flags of its sources on x86-64 (none elsewhere), to which the builds add
// -mno-fma. Every build reads set and flags from these lines ("  X(set, "flags", a, b)") and
// compiles each source NAME_isa.cpp once per set, with -DVARNHOLT_ISA_NAMESPACE=<set> and the
// set's flags, into an object NAME_<set>; kernel_common/available_isa.cpp, the feature test,
// without them. Built for another processor family, a set's sources compile to its portable
// fallback, which is never chosen. A new path is a line here and its file isa_<set>.inc.
#define VARNHOLT_ISA_PATHS(X, a, b)       \
  X(avx512, "-mavx512f -mavx512vl", a, b) \
  X(avx2, "-mavx2", a, b)                 \
  X(portable, "", a, b)

// A kernel's table of paths, from the functions `const Entry& <set>_<getter>();` of every set:
//   VARNHOLT_DECLARE_PATHS(Entry, getter)  declares them, each defined in the kernel's
//                                          NAME_isa.cpp as VARNHOLT_THIS_PATH(getter);
//   VARNHOLT_PATHS(getter)                 is their entries' PathTable (isa.hpp), indexed by Isa.
#define VARNHOLT_DECLARE_PATH(set, flags, Entry, getter) const Entry& set##_##getter();
#define VARNHOLT_PATH_OF(set, flags, unused, getter) &set##_##getter(),
#define VARNHOLT_DECLARE_PATHS(Entry, getter) \
  VARNHOLT_ISA_PATHS(VARNHOLT_DECLARE_PATH, Entry, getter)
#define VARNHOLT_PATHS(getter) \
  { VARNHOLT_ISA_PATHS(VARNHOLT_PATH_OF, , getter) }

// In a source compiled for the set VARNHOLT_ISA_NAMESPACE: the name <set>_<getter> of its entry,
// and VARNHOLT_ISA_FILE, its file "kernel_common/isa_<set>.inc" (included by lanes.inc and
// available_isa.cpp).
#define VARNHOLT_PASTE_PATH(set, getter) set##_##getter
#define VARNHOLT_PATH_NAME(set, getter) VARNHOLT_PASTE_PATH(set, getter)
#define VARNHOLT_THIS_PATH(getter) VARNHOLT_PATH_NAME(VARNHOLT_ISA_NAMESPACE, getter)
#define VARNHOLT_QUOTE(text) #text
// (Not formatted: a space in the path would be part of the name.)
// clang-format off
#define VARNHOLT_FILE_OF_SET(set) VARNHOLT_QUOTE(kernel_common/isa_##set.inc)
// clang-format on
#define VARNHOLT_FILE_OF(set) VARNHOLT_FILE_OF_SET(set)
#define VARNHOLT_ISA_FILE VARNHOLT_FILE_OF(VARNHOLT_ISA_NAMESPACE)

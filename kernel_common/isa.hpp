// The instruction sets a kernel's vector paths run on (listed once, in isa_paths.hpp), the
// processor's features, and the one choice of the path to run from a kernel's table. Every path
// performs the same operations in the same order on every element, so they give identical bits;
// only speed differs. A set's sources are compiled with its flags (isa_paths.hpp) and
// -mno-fma -ffp-contract=off.
#pragma once

#include <initializer_list>

#include "kernel_common/isa_paths.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace varnholt {

#define VARNHOLT_ISA_ENUMERATOR(set, flags, a, b) set,
// The sets a kernel has a path for, in the order of VARNHOLT_ISA_PATHS; which one runs is chosen
// once per call (runnable below).
enum class Isa { VARNHOLT_ISA_PATHS(VARNHOLT_ISA_ENUMERATOR, , ) };
#undef VARNHOLT_ISA_ENUMERATOR

#if defined(__x86_64__) || defined(__i386__)
// Bits of the register state the system saves on every switch between threads (XCR0): that of
// the 128- and 256-bit registers (SSE, AVX), and with it the mask registers and both halves of
// the upper 512-bit registers (AVX-512).
constexpr unsigned kYmmState = 0x06, kZmmState = 0xe6;

// True when the system has enabled all of `state`: a processor may have AVX2 or AVX-512 that the
// system does not save (an older system, or one that turned them off), and then the registers
// must not be used. XGETBV reads XCR0 where CPUID says the system enabled it (OSXSAVE).
inline bool system_saves(unsigned state) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0) return false;
  unsigned low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & state) == state;
}
#endif

// True when the processor and the system run the set's path: each set's feature test, in its
// file isa_<set>.inc, compiled without any set's flags (available_isa.cpp), since it runs on
// every processor.
#define VARNHOLT_ISA_TEST_DECLARATION(set, flags, a, b) bool set##_available();
VARNHOLT_ISA_PATHS(VARNHOLT_ISA_TEST_DECLARATION, , )
#undef VARNHOLT_ISA_TEST_DECLARATION

#define VARNHOLT_ISA_ONE(set, flags, a, b) +1
constexpr int kIsaCount = 0 VARNHOLT_ISA_PATHS(VARNHOLT_ISA_ONE, , );
#undef VARNHOLT_ISA_ONE

// The order in which the sets are tried, widest first; asking for a set tries it and those after
// it, so the portable path, last, is always taken when nothing wider is.
#define VARNHOLT_ISA_ENTRY(set, flags, a, b) Isa::set,
constexpr Isa kWidestFirst[kIsaCount] = {VARNHOLT_ISA_PATHS(VARNHOLT_ISA_ENTRY, , )};
#undef VARNHOLT_ISA_ENTRY

// The instruction sets this processor runs, with the system saving their registers: one flag per
// set, indexed by Isa.
struct CpuFeatures {
  bool runs[kIsaCount] = {};
};

// The features of a processor that runs `sets` (and the portable path).
inline CpuFeatures features_with(std::initializer_list<Isa> sets) {
  CpuFeatures f;
  for (Isa isa : sets)
    f.runs[static_cast<int>(isa)] = true;
  f.runs[static_cast<int>(Isa::portable)] = true;
  return f;
}

inline CpuFeatures cpu_features() {
  CpuFeatures f;
#define VARNHOLT_ISA_TEST(set, flags, a, b) f.runs[static_cast<int>(Isa::set)] = set##_available();
  VARNHOLT_ISA_PATHS(VARNHOLT_ISA_TEST, , )
#undef VARNHOLT_ISA_TEST
  return f;
}

inline bool runs(const CpuFeatures& features, Isa isa) {
  return features.runs[static_cast<int>(isa)];
}

// One kernel's paths, one entry per instruction set (indexed by Isa), each filled by that set's
// own source.
template <class Entry>
using PathTable = const Entry* const[kIsaCount];

// The instruction set to run when `requested` is asked for: the first set from `requested` on in
// kWidestFirst that the processor runs and `has_path` accepts.
template <class HasPath>
Isa select_isa(Isa requested, const CpuFeatures& features, HasPath has_path) {
  bool reached = false;
  for (Isa isa : kWidestFirst) {
    reached = reached || isa == requested;
    if (reached && runs(features, isa) && has_path(isa)) return isa;
  }
  return Isa::portable;
}

// The set that runs when `requested` is asked for: every kernel has a path for every set, so this
// is the one choice of a call's set, made when its context is built (call_context.hpp), after
// which each kernel takes its table's entry for it.
inline Isa runnable(Isa requested) {
  return select_isa(requested, cpu_features(), [](Isa) { return true; });
}

// The fastest path the processor runs.
inline Isa best_isa() {
  return runnable(kWidestFirst[0]);
}

inline const char* isa_name(Isa isa) {
#define VARNHOLT_ISA_NAME(set, flags, a, b) #set,
  static const char* const names[kIsaCount] = {VARNHOLT_ISA_PATHS(VARNHOLT_ISA_NAME, , )};
#undef VARNHOLT_ISA_NAME
  return names[static_cast<int>(isa)];
}

}  // namespace varnholt

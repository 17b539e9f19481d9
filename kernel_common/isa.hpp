// The instruction sets a kernel's vector paths run on, the processor's features, and the one
// choice of the path to run from a kernel's table. Every path performs the same operations in
// the same order on every element, so they give identical bits; only speed differs. The AVX2
// sources (*_avx2.cpp) are compiled with -mavx2 -mno-fma -ffp-contract=off, the AVX-512 sources
// (*_avx512.cpp) with -mavx512f -mavx512vl -mno-fma -ffp-contract=off (varnholt_isa_sources).
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace varnholt {

// The sets a kernel may have a path for; which one runs is chosen by select_path below.
enum class Isa { portable, avx2, avx512 };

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

// True when the processor and the system run the AVX2 path.
inline bool avx2_available() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool available = __builtin_cpu_supports("avx2") && system_saves(kYmmState);
  return available;
#else
  return false;
#endif
}

// True when the processor and the system run the AVX-512 path: AVX-512 Foundation and its
// 256-bit forms (Vector Length) besides AVX2, with the system saving the 512-bit registers.
inline bool avx512_available() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool available = avx2_available() && __builtin_cpu_supports("avx512f") &&
                                __builtin_cpu_supports("avx512vl") && system_saves(kZmmState);
  return available;
#else
  return false;
#endif
}

// The instruction sets this processor runs, with the system saving their registers.
struct CpuFeatures {
  bool avx2;
  bool avx512;
};

inline CpuFeatures cpu_features() {
  return {avx2_available(), avx512_available()};
}

inline bool runs(const CpuFeatures& features, Isa isa) {
  switch (isa) {
    case Isa::avx512:
      return features.avx512;
    case Isa::avx2:
      return features.avx2;
    default:
      return true;
  }
}

constexpr int kIsaCount = 3;

// The order in which the sets are tried, widest first; asking for a set tries it and those after
// it, so the portable path, last, is always taken when nothing wider is.
constexpr Isa kWidestFirst[kIsaCount] = {Isa::avx512, Isa::avx2, Isa::portable};

// One kernel's paths, one entry per instruction set (indexed by Isa), each filled by that set's
// own source; an entry left empty is a set the kernel has no path for.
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

// The set a kernel with a path for every set runs when asked for `requested`.
inline Isa runnable(Isa requested) {
  return select_isa(requested, cpu_features(), [](Isa) { return true; });
}

// The entry of `table` to run when `requested` is asked for, chosen once per call.
template <class Entry>
const Entry& select_path(PathTable<Entry>& table, Isa requested) {
  const auto has_path = [&](Isa isa) { return table[static_cast<int>(isa)] != nullptr; };
  return *table[static_cast<int>(select_isa(requested, cpu_features(), has_path))];
}

// The fastest path the processor runs.
inline Isa best_isa() {
  return runnable(kWidestFirst[0]);
}

inline const char* isa_name(Isa isa) {
  switch (isa) {
    case Isa::avx512:
      return "avx512";
    case Isa::avx2:
      return "avx2";
    default:
      return "portable";
  }
}

}  // namespace varnholt

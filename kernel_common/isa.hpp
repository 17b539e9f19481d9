// The instruction set a kernel's vector paths run on. Every path performs the same operations in
// the same order on every element, so they give identical bits; only speed differs. The AVX2
// sources are compiled with -mavx2 -mno-fma -ffp-contract=off (varnholt_avx2_sources), the
// AVX-512 sources with -mavx512f -mavx512vl -mno-fma -ffp-contract=off
// (varnholt_avx512_sources).
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace varnholt {

// In order of width: a path of a wider set runs where the processor has it and every narrower
// one.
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

// The path a kernel takes when asked for isa: the widest the processor runs, at most isa.
inline Isa runnable(Isa isa) {
  if (isa == Isa::avx512 && avx512_available()) return Isa::avx512;
  if (isa != Isa::portable && avx2_available()) return Isa::avx2;
  return Isa::portable;
}

// The same for a kernel whose widest path is `widest`.
inline Isa runnable(Isa isa, Isa widest) {
  return runnable(isa < widest ? isa : widest);
}

// The fastest path the processor runs.
inline Isa best_isa() {
  return runnable(Isa::avx512);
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

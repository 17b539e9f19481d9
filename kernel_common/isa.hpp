// The instruction set a kernel's vector paths run on. Every path performs the same operations in
// the same order on every element, so they give identical bits; only speed differs. The AVX2
// sources are compiled with -mavx2 -mno-fma -ffp-contract=off (varnholt_avx2_sources), the
// AVX-512 sources with -mavx512f -mavx512vl -mno-fma -ffp-contract=off
// (varnholt_avx512_sources).
#pragma once

namespace varnholt {

// In order of width: a path of a wider set runs where the processor has it and every narrower
// one.
enum class Isa { portable, avx2, avx512 };

// True when the processor runs the AVX2 path.
inline bool avx2_available() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// True when the processor (and the system, which must save the 512-bit registers) runs the
// AVX-512 path: AVX-512 Foundation and its 256-bit forms (Vector Length) besides AVX2.
inline bool avx512_available() {
#if defined(__x86_64__) || defined(__i386__)
  return avx2_available() && __builtin_cpu_supports("avx512f") &&
         __builtin_cpu_supports("avx512vl");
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

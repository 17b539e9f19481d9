// The instruction set a kernel's vector paths run on. Every path performs the same operations in
// the same order on every element, so they give identical bits; only speed differs. The AVX2
// sources are compiled with -mavx2 -mno-fma -ffp-contract=off (varnholt_avx2_sources).
#pragma once

namespace varnholt {

enum class Isa { portable, avx2 };

// True when the processor runs the AVX2 path.
inline bool avx2_available() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// The fastest path the processor runs.
inline Isa best_isa() {
  return avx2_available() ? Isa::avx2 : Isa::portable;
}

// The path a kernel takes when asked for isa: AVX2 falls back to portable when the processor
// lacks it.
inline Isa runnable(Isa isa) {
  return isa == Isa::avx2 && avx2_available() ? Isa::avx2 : Isa::portable;
}

inline const char* isa_name(Isa isa) {
  return isa == Isa::avx2 ? "avx2" : "portable";
}

}  // namespace varnholt

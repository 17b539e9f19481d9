// Which instruction-set path a kernel runs. Every path performs the same operations in the same
// order on every element, so they give identical bits; only speed differs. The AVX2 files are
// compiled with -mavx2 -mno-fma -ffp-contract=off.
#pragma once

namespace varnholt {

enum class SimdPath { kPortable, kAvx2 };

// For tests: forces a path on the calling thread (-1 restores the processor's best). A forced
// path the processor lacks falls back to the portable one.
inline thread_local int t_forced_simd_path = -1;

inline bool processor_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

inline SimdPath simd_path() {
  if (t_forced_simd_path == static_cast<int>(SimdPath::kPortable)) return SimdPath::kPortable;
  return processor_has_avx2() ? SimdPath::kAvx2 : SimdPath::kPortable;
}

// Paths this binary can run on this machine, for tests that compare them.
inline int available_simd_paths(SimdPath out[2]) {
  out[0] = SimdPath::kPortable;
  if (!processor_has_avx2()) return 1;
  out[1] = SimdPath::kAvx2;
  return 2;
}

}  // namespace varnholt

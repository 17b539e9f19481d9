#pragma once

namespace varnholt::bench {

// Multiply-add pairs per second of separate double multiplies and adds on one core.
double measured_peak_pairs_per_second();
// The same with 512-bit vectors; call only where avx512_available().
double measured_peak_pairs_per_second_avx512();

}  // namespace varnholt::bench

// The machine's rate for separate 512-bit double multiply and add (AVX-512 Foundation); run only
// where the processor has it.
#define VARNHOLT_PEAK_PROBE measured_peak_pairs_per_second_avx512
#include "bench/peak_probe.inc"

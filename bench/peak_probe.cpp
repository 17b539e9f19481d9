// The machine's rate for separate 256-bit double multiply and add (AVX2; SSE2 elsewhere).
#define VARNHOLT_PEAK_PROBE measured_peak_pairs_per_second
#include "bench/peak_probe.inc"

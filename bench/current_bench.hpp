#pragma once

namespace varnholt::bench {

// Multiply-add pairs per second of separate double multiplies and adds on one core.
double measured_peak_pairs_per_second();

}  // namespace varnholt::bench

// Entry of the legacy kernel with its options chosen by the caller; MOMENTKERNEL runs it with
// default_options().
#pragma once

#include <cstdint>

#include "kernel_common/options.hpp"

namespace varnholt::legacy {

void run_kernel(double* OUT1, double* OUT2, double* OUT3, double* OUT4, const double* IN1,
                const double* IN2, const double* IN3, const double* IN4, const double* IN5,
                const double* IN6, const double* IN7, const double* IN8, std::int64_t N1,
                std::int64_t N2, std::int64_t N3, std::int64_t N4, std::int64_t N5,
                const Options& options);

}  // namespace varnholt::legacy

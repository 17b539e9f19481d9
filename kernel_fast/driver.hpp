// Entry of the fast kernel with the block-product path chosen by the caller (tests compare the
// portable and the AVX2 paths bit for bit).
#pragma once

#include <cstdint>

#include "kernel_fast/block_product.hpp"

namespace varnholt::fast {

void run_kernel(double* OUT1, double* OUT2, double* OUT3, double* OUT4, const double* IN1,
                const double* IN2, const double* IN3, const double* IN4, const double* IN5,
                const double* IN6, const double* IN7, const double* IN8, std::int64_t N1,
                std::int64_t N2, std::int64_t N3, std::int64_t N4, std::int64_t N5, int threads,
                Isa isa);

}  // namespace varnholt::fast

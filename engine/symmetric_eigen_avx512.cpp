// The symmetric eigendecomposition compiled for AVX-512 Foundation without fused multiply-add; chosen at run time only on processors that have it.
#define VARNHOLT_ISA_NAMESPACE avx512
#include "engine/symmetric_eigen.inc"

// The symmetric eigendecomposition compiled for AVX2 without fused multiply-add; chosen at run time only on processors that have it.
#define VARNHOLT_ISA_NAMESPACE avx2
#include "engine/symmetric_eigen.inc"

// The symmetric eigendecomposition for every processor (SSE2 vectors on x86-64).
#define VARNHOLT_ISA_NAMESPACE portable
#include "engine/symmetric_eigen.inc"

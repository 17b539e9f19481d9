// One step of a block of kLanes rows: the rows' series composed with the map's, by Horner's rule
// over the prefix tree of sorted tuples (horner.inc), one path per instruction set.
#pragma once

#include <cstdint>

#include "kernel_common/isa_paths.hpp"
#include "kernel_series/series_tables.hpp"

namespace varnholt::series {

// Rows per block: the lanes of every vector path (one AVX-512 vector, two AVX2 vectors). A
// block's series are held coefficient by coefficient, the block's rows side by side:
// c[a * kLanes + l] is the coefficient of monomial a in row l.
constexpr int kLanes = 8;

// The doubles of a block's workspace for compose_block: the result, then at every depth d the
// values of up to n children (first[K - d] coefficients each).
inline std::int64_t horner_workspace(const SeriesTables& t) {
  std::int64_t doubles = t.count();
  for (int d = 0; d < t.order; ++d)
    doubles += t.n * t.first[t.order - d];
  return doubles * kLanes;
}

struct HornerPath {
  // out = the block's series c (constant term 0) composed with the map's series H
  // (H[a * n + i]: coefficient of monomial a in component i, constant 0), truncated at the
  // tables' order. out is the start of the workspace (horner_workspace doubles); c is not in it.
  void (*compose_block)(const SeriesTables& t, const double* H, const double* c, double* out);
};

VARNHOLT_DECLARE_PATHS(HornerPath, horner_path)

}  // namespace varnholt::series

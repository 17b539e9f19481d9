// The tuning constants of the fast kernel, in one place. None of them changes a result: every
// row runs the same operations in the same order however the work is cut, so they trade only
// speed and memory. Measured on this project's machines; changing one needs a run of
// bench/fast_kernel_bench.cpp before and after, and the bitwise tests stay as they are.
#pragma once

#include <cstddef>
#include <cstdint>

#include "compute/block_product.hpp"

namespace varnholt::fast {

// Rows per block, the unit of work a member runs through every step with its own workspace: the
// row tile of the block product. Small blocks keep a block's workspace (state, A1, slabs)
// within a few megabytes, near the cache, and give every member a block.
constexpr std::int64_t kBlockRows = 8;

// On the AVX-512 path (eight rows per vector; ProductPath::wide_blocks) a block of 16 rows runs a
// step a tenth or more faster per row than two blocks of 8 (its gathers serve twice the rows, and
// its products take the register tile of two vectors), but halves the blocks to share: it is taken
// where every member still gets kWideBlocksPerMember of them.
constexpr std::int64_t kWideBlockRows = 16;
constexpr std::int64_t kWideBlocksPerMember = 4;

// Columns per work item of a block-product routine of a step: the columns of each outer index
// run in blocks of this many.
constexpr std::int64_t kColumnBlock = 64;

// First indices per group of the quartic chain: the columns of one A1 block product, which
// holds A1 for those indices only (StepData::A13, kFirstIndices*P3 row vectors).
constexpr std::int64_t kFirstIndices = 6;

// Sorted tuples per work item of the sums of orders two and three.
constexpr std::int64_t kTuplesPerItem = 64;

// Work items of the per-call setup, shared among the members: flat indices of a rank table, and
// sorted columns of a packed transition, per item.
constexpr std::int64_t kSetupFlatPerItem = 16384;
constexpr std::int64_t kSetupColumnsPerItem = 1024;

// Output columns per work item of the arrangement copy after the last step.
constexpr std::int64_t kCopyColumnsPerItem = 512;

// Pieces of the outputs' first touch, one work item each: whole huge pages, and within them
// whole pages of kTouchPage bytes (the smallest page of the system).
constexpr std::uintptr_t kTouchBytes = std::uintptr_t{1} << 21;
constexpr std::uintptr_t kTouchPage = 4096;

// A member's workspace from this size on is offered a huge page too, although it fills only part
// of one: one fault of a huge page costs less than the faults of its 4 KiB pages (at N5 = 12 on
// 8 threads a call took a sixth less).
constexpr std::size_t kArenaHugeBytes = std::size_t{1} << 18;

// Rows per block for a call of `rows` rows shared by `members` members on `path`.
inline std::int64_t block_rows_for(std::int64_t rows, std::int64_t members,
                                   const compute::ProductPath& path) {
  const bool wide = path.wide_blocks &&
                    rows >= kWideBlockRows * kWideBlocksPerMember * (members < 1 ? 1 : members);
  const std::int64_t b = wide ? kWideBlockRows : kBlockRows;
  return rows < b ? rows : b;
}

}  // namespace varnholt::fast

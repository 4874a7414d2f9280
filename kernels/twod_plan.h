// The windows a two-dimensional body gathers over, derived from the neighbor
// offsets it reads, and the same derived once per call for all its pieces.
#ifndef TAVMORPHOP_KERNELS_TWOD_PLAN_H
#define TAVMORPHOP_KERNELS_TWOD_PLAN_H

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <span>
#include <vector>

#include "column_windows.h"
#include "columns_ahead.h"
#include "interior_pass.h"
#include "piece_runs.h"
#include "strip_pools.h"
#include "tavnhood/neighborhood_processor.h"

namespace tavmorphop {

// The neighbors as the interior engines take them: the column runs seen from
// the output element (reflected for a dilation, which gathers at o from
// o - offset), how far the input they reach holds, whether they are the
// 3-by-3 block, which has an engine of its own, and else their grouping for
// the window engine.
struct PieceWindows {
  PieceRuns runs;
  bool block33;
  RunGroups groups;
};

// The neighbors' linear offsets, read from a processor.
std::span<const std::int32_t> neighbor_offsets(const NeighborhoodProcessor& processor);

// `offsets` and `piece` as for piece_runs().
PieceWindows piece_windows(std::span<const std::int32_t> offsets, const ByteSubregion& piece,
                           Combine combine, std::pmr::memory_resource* memory);

// The windows every piece of one interior pass derives, derived once from the
// routine's processor before the loop. The partitioner may cut an interior
// into hundreds of pieces two columns wide, and deriving the windows in every
// piece took a tenth or more of a 1024 by 1024 pass on one thread (3-by-3
// dilation 0.15 ms with, 0.12 without). Read-only once built: the bodies
// share it while the loop runs.
class TwodPlan {
 public:
  // The windows of `processor`'s neighbors; `interior` is the non-empty
  // interior rectangle of a rows-by-cols image.
  TwodPlan(const NeighborhoodProcessor& processor, std::uint32_t rows, std::uint32_t cols,
           const InteriorRect& interior, Combine combine);

  // The plan's windows when they are what piece_windows() gives for the
  // neighbors of `copy`, read from it, and these arguments: the same offsets
  // in the same order, the same image geometry and operation.
  // Null otherwise, and the caller derives its own.
  const PieceWindows* windows_for(const NeighborhoodProcessor& copy, const ByteSubregion& piece,
                                  Combine combine) const;

  // Per-thread pools of the 3-by-3 engine for the pieces that use the plan's
  // windows, each thread using only its own; null unless the windows are
  // the 3-by-3 block. The plan itself stays as built.
  StripPools* strip_pools() const { return strip_pools_.get(); }
  // Per-thread columns computed ahead by the window engine for the pieces
  // that use the plan's windows; null when the windows are the 3-by-3 block.
  AheadPools* ahead_pools() const { return ahead_pools_.get(); }

 private:
  std::vector<std::int32_t> offsets_;
  std::uint32_t rows_;
  std::uint32_t cols_;
  Combine combine_;
  PieceWindows windows_;
  std::unique_ptr<StripPools> strip_pools_;
  std::unique_ptr<AheadPools> ahead_pools_;
};

}  // namespace tavmorphop

#endif

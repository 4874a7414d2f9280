// What every piece of one two-dimensional interior pass computes with,
// derived once per call from the routine's processor before the loop: the
// windows the neighbors form, and the per-thread memory the engines use.
#ifndef TAVMORPHOP_KERNELS_TWOD_PLAN_H
#define TAVMORPHOP_KERNELS_TWOD_PLAN_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <span>

#include "column_windows.h"
#include "columns_ahead.h"
#include "interior_pass.h"
#include "piece_runs.h"
#include "piece_scratch.h"
#include "strip_pools.h"
#include "tavnhood/neighborhood_processor.h"
#include "thread_slots.h"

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

// Built on the calling thread before the loop; the bodies only read it while
// the loop runs, apart from the per-thread objects, of which each thread
// takes its own slot's.
class TwodPlan {
 public:
  // The windows of `processor`'s neighbors; `interior` is the non-empty
  // interior rectangle of a rows-by-cols image.
  TwodPlan(const NeighborhoodProcessor& processor, std::uint32_t rows, std::uint32_t cols,
           const InteriorRect& interior, Combine combine);

  const PieceWindows& windows() const { return windows_; }

  // Per-thread pools of the 3-by-3 engine; null unless the windows are the
  // 3-by-3 block.
  StripPools* strip_pools() const { return strip_pools_.get(); }
  // Per-thread columns computed ahead by the window engine; null when the
  // windows are the 3-by-3 block.
  AheadPools* ahead_pools() const { return ahead_pools_.get(); }
  // The calling thread's working memory for the window engine, or null for a
  // thread outside the arena's slots.
  PieceScratch* scratch_for_this_thread() const { return scratch_->for_this_thread(); }

 private:
  PieceWindows windows_;
  std::unique_ptr<StripPools> strip_pools_;
  std::unique_ptr<AheadPools> ahead_pools_;
  std::unique_ptr<ThreadSlots<PieceScratch>> scratch_;
  std::unique_ptr<std::byte[]> scratch_bytes_;
};

}  // namespace tavmorphop

#endif

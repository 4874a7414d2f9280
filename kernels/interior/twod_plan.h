// How every piece of one two-dimensional interior pass is computed, decided
// once per call from the routine's description before the loop: the engine, the
// windows the neighbors form for it, and the per-thread memory it uses.
#ifndef TAVMORPHOP_KERNELS_TWOD_PLAN_H
#define TAVMORPHOP_KERNELS_TWOD_PLAN_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "interior/column_windows.h"
#include "interior/columns_ahead.h"
#include "interior/interior_pass.h"
#include "interior/neighbor_runs.h"
#include "interior/piece_scratch.h"
#include "interior/rectangle_windows.h"
#include "interior/row_shifts.h"
#include "interior/thread_slots.h"
#include "tavnhood/neighborhood_description.h"

namespace tavmorphop {

// The engines of the interior pass.
enum class InteriorEngine {
  kBlock33,    // the 3-by-3 block: each input column reduced down once, then across
  kBox,        // one box at least kMinBoxWidth wide: across by van Herk's method, then down
  kRowShifts,  // other neighbors in the element's own row: shifts of whole columns
  kWindows,    // any other neighbors: vertical windows over groups of column runs
};

// Whether the engine takes per-thread scratch and columns computed ahead.
inline bool uses_scratch(InteriorEngine engine) {
  return engine == InteriorEngine::kBox || engine == InteriorEngine::kWindows;
}

// The engine for a set of column runs, chosen once, with what it takes of
// them; `image_bytes` (rows times columns of the whole image) is what the
// 3-by-3 block's engine weighs against the caches.
class ChosenEngine {
 public:
  ChosenEngine(std::span<const ColumnRun> runs, Combine combine, std::size_t image_bytes);

  InteriorEngine engine() const { return engine_; }
  const std::optional<WindowRectangle>& box() const { return box_; }

  // The job's output by the engine; the 3-by-3 block's takes no memory from
  // `memory`.
  void reduce(const WindowJob& job, std::pmr::memory_resource* memory) const;

 private:
  Combine combine_;
  std::size_t image_bytes_;
  InteriorEngine engine_;
  std::optional<WindowRectangle> box_;  // for kBox
  std::vector<std::int32_t> shifts_;    // for kRowShifts
  RunGroups groups_;                    // for kWindows
};

// Built on the calling thread before the loop; the bodies only read it while
// the loop runs, apart from the per-thread objects, of which each thread
// takes its own slot's.
class TwodPlan {
 public:
  // `interior` is the non-empty interior rectangle of a rows-by-cols image.
  TwodPlan(const NeighborhoodDescription& description, std::uint32_t rows, std::uint32_t cols,
           const ImageRect& interior, Combine combine);

  InteriorEngine engine() const { return chosen_.engine(); }
  // The output of a piece of the pass. A dilation gathers every row of the
  // piece's columns from the interior input: what the interior's true
  // elements store there. No other piece writes these columns; the border
  // pass adds what the border's true elements store. An erosion computes the
  // piece's own elements. The engines that uses_scratch() take their working
  // memory from the thread's scratch.
  void reduce_piece(const SubregionPair& piece) const;

  // Per-thread columns computed ahead by the engines that uses_scratch();
  // null for the others.
  const AheadPools* ahead_pools() const { return ahead_pools_.get(); }

  // `job`, a part of a piece's job, by the plan's engine.
  void reduce(const WindowJob& job, std::pmr::memory_resource* memory) const {
    chosen_.reduce(job, memory);
  }

 private:
  std::uint32_t rows_;
  std::uint32_t cols_;
  Combine combine_;
  // The neighbors as column runs seen from the output element: reflected for
  // a dilation, which gathers at o from o - offset.
  NeighborRuns runs_;
  ChosenEngine chosen_;
  std::unique_ptr<AheadPools> ahead_pools_;
  std::unique_ptr<ThreadSlots<PieceScratch>> scratch_;
  std::unique_ptr<std::byte[]> scratch_bytes_;
};

}  // namespace tavmorphop

#endif

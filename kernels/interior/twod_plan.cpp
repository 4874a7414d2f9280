/*
 * Settles, before a two-dimensional interior pass starts, which engine computes it and what that
 * engine needs, then applies the choice to each piece. The plan's constructor turns the
 * neighborhood into column runs, picks an engine from their shape and, for engines that work with
 * scratch, sets up the pools and one buffer per thread slot. During the loop, reduce_piece() turns
 * a piece into a job and either runs the engine directly or goes through the pools, which can call
 * back into reduce().
 */
#include "interior/twod_plan.h"

#include <cstring>
#include <span>

#include "interior/block33_windows.h"

namespace tavmorphop {
namespace {

// The neighbors' runs, seen from the output element: reflected for a
// dilation, which gathers at o from o - offset.
NeighborRuns runs_seen_from_output(const NeighborhoodDescription& description, std::uint32_t rows,
                                   std::uint32_t cols, Combine combine) {
  NeighborRuns runs = neighbor_runs(description, rows, cols, std::pmr::get_default_resource());
  // Only the runs are mirrored; runs.source stays as neighbor_runs() set it, and reduce_piece()
  // hands it to a dilation's job.
  if (combine == Combine::kAny) reflect(runs.runs);
  return runs;
}

// The one place where the interior's engine is chosen.
InteriorEngine choose_engine(std::span<const ColumnRun> runs) {
  // The order settles overlaps: a wide box of one row would also pass in_own_row(), but goes to
  // kBox. An empty set of runs ends at kWindows.
  if (is_block33(runs)) return InteriorEngine::kBlock33;
  if (!runs.empty() && wide_box(runs)) return InteriorEngine::kBox;
  if (in_own_row(runs)) return InteriorEngine::kRowShifts;
  return InteriorEngine::kWindows;
}

}  // namespace

// Members initialize in declaration order, so engine_ is set before the three that test it. box_
// holds a value whenever engine_ is kBox, which lets reduce() dereference it unchecked.
ChosenEngine::ChosenEngine(std::span<const ColumnRun> runs, Combine combine,
                           std::size_t image_bytes)
    : combine_(combine),
      image_bytes_(image_bytes),
      engine_(choose_engine(runs)),
      box_(engine_ == InteriorEngine::kBox ? wide_box(runs) : std::nullopt),
      shifts_(engine_ == InteriorEngine::kRowShifts ? shift_columns(runs)
                                                    : std::vector<std::int32_t>()),
      groups_(group_runs(engine_ == InteriorEngine::kWindows ? runs : std::span<const ColumnRun>(),
                         std::pmr::get_default_resource())) {}

void ChosenEngine::reduce(const WindowJob& job, std::pmr::memory_resource* memory) const {
  switch (engine_) {
    case InteriorEngine::kBlock33:
      reduce_block33_windows(job, combine_, image_bytes_);
      return;
    case InteriorEngine::kBox:
      reduce_rectangle_windows(job, *box_, combine_, memory);
      return;
    case InteriorEngine::kRowShifts:
      reduce_row_shifts(job, shifts_, combine_);
      return;
    case InteriorEngine::kWindows:
      reduce_column_windows(job, groups_, combine_, memory);
      return;
  }
}

// The declaration order matters here too: chosen_ reads runs_, and engine() reads chosen_. The
// widened product keeps 65536 by 65536 at 2^32 instead of wrapping to 0.
TwodPlan::TwodPlan(const NeighborhoodDescription& description, std::uint32_t rows,
                   std::uint32_t cols, const ImageRect& interior, Combine combine)
    : rows_(rows),
      cols_(cols),
      combine_(combine),
      runs_(runs_seen_from_output(description, rows, cols, combine)),
      chosen_(runs_.runs, combine, std::size_t{rows} * cols),
      ahead_pools_(uses_scratch(engine())
                       ? std::make_unique<AheadPools>(rows, interior.end_col, chosen_.box())
                       : nullptr),
      scratch_(std::make_unique<ThreadSlots<PieceScratch>>(uses_scratch(engine()))) {
  const std::span<PieceScratch> all = scratch_->all();
  if (all.empty()) return;
  // Left uninitialized: the engines write what they read.
  scratch_bytes_ = std::make_unique_for_overwrite<std::byte[]>(all.size() * PieceScratch::kBytes);
  // Slot k starts k * kBytes into the one allocation, so no two buffers overlap.
  for (std::size_t k = 0; k < all.size(); ++k)
    all[k].buffer = scratch_bytes_.get() + k * PieceScratch::kBytes;
}

void TwodPlan::reduce_piece(const SubregionPair& piece) const {
  const ImageRect own = rect_of(piece.first);
  const bool dilation = combine_ == Combine::kAny;
  const WindowJob job{piece.first.data, piece.second.data, rows_,
                      dilation ? ImageRect{0, rows_, own.first_col, own.end_col} : own,
                      dilation ? runs_.source : ImageRect{0, rows_, 0, cols_}};
  // ChosenEngine::reduce() passes no memory resource on to these engines, so null is enough.
  if (!uses_scratch(engine())) {
    reduce(job, nullptr);
    return;
  }
  // A thread outside the arena's slots (a body called directly) takes
  // scratch of its own.
  std::unique_ptr<std::byte[]> own_bytes;
  PieceScratch own_scratch;
  PieceScratch* scratch = scratch_->for_this_thread();
  if (scratch == nullptr) {
    own_bytes = std::make_unique_for_overwrite<std::byte[]>(PieceScratch::kBytes);
    own_scratch.buffer = own_bytes.get();
    scratch = &own_scratch;
  }
  // The pools fall back to reduce() on a thread that computes no columns
  // ahead.
  reduce_columns_ahead(job, *ahead_pools_, *this, scratch->fresh());
}

}  // namespace tavmorphop

/*
 * Derives the windows for a set of linear neighbor offsets and keeps one such result per call. The
 * plan's constructor copies the offsets and runs piece_windows() on a one-column piece;
 * windows_for() then lends that result to pieces whose offsets, image size and operation match.
 */
#include "twod_plan.h"

#include <algorithm>
#include <utility>

#include "block33_windows.h"

namespace tavmorphop {

PieceWindows piece_windows(std::span<const std::int32_t> offsets, const ByteSubregion& piece,
                           Combine combine, std::pmr::memory_resource* memory) {
  PieceRuns runs = piece_runs(offsets, piece, memory);
  // Reflection comes first because both the block test and the grouping must see the runs as the
  // output element gathers them. The block has its own engine, so its groups stay empty.
  if (combine == Combine::kAny) reflect(runs.runs);
  const bool block33 = is_block33(runs.runs);
  RunGroups groups = block33 ? group_runs({}, memory) : group_runs(runs.runs, memory);
  return {std::move(runs), block33, std::move(groups)};
}

namespace {

// The interior's first column alone: its runs hold for every piece, all of
// whose elements are interior too.
ByteSubregion first_interior_column(std::uint32_t rows, std::uint32_t cols,
                                    const InteriorRect& interior) {
  // Only the geometry matters here, so the piece carries a null data pointer.
  return ByteSubregion(nullptr, rows, cols, interior.end_row - interior.first_row, 1,
                       interior.first_row, interior.first_col, kGrainSize);
}

}  // namespace

// A view that owns nothing, which is why the plan copies the offsets.
std::span<const std::int32_t> neighbor_offsets(const NeighborhoodProcessor& processor) {
  return {processor.getNeighborOffsets(), processor.getNumNeighbors()};
}

// Members initialize in declaration order: windows_ reads offsets_, and the pools read windows_,
// so offsets_, windows_ and the pools must stay declared in that order. Exactly one pool is built.
TwodPlan::TwodPlan(const NeighborhoodProcessor& processor, std::uint32_t rows, std::uint32_t cols,
                   const InteriorRect& interior, Combine combine)
    : offsets_(neighbor_offsets(processor).begin(), neighbor_offsets(processor).end()),
      rows_(rows),
      cols_(cols),
      combine_(combine),
      windows_(piece_windows(offsets_, first_interior_column(rows, cols, interior), combine,
                             std::pmr::get_default_resource())),
      strip_pools_(windows_.block33 ? std::make_unique<StripPools>(rows) : nullptr),
      ahead_pools_(windows_.block33
                       ? nullptr
                       : std::make_unique<AheadPools>(rows, interior.end_col, windows_.runs.runs)) {
}

const PieceWindows* TwodPlan::windows_for(const NeighborhoodProcessor& copy,
                                          const ByteSubregion& piece, Combine combine) const {
  const std::span<const std::int32_t> offsets = neighbor_offsets(copy);
  // The four-iterator std::equal also compares lengths, so a shorter list never matches as a
  // prefix.
  const bool same_offsets =
      std::equal(offsets.begin(), offsets.end(), offsets_.begin(), offsets_.end());
  // Equal linear offsets can mean different neighbors in an image of another shape, and only kAny
  // reflects the runs.
  const bool same =
      same_offsets && combine == combine_ && piece.numRows == rows_ && piece.numCols == cols_;
  return same ? &windows_ : nullptr;
}

}  // namespace tavmorphop

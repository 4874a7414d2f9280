#include "twod_plan.h"

#include <utility>

#include "block33_windows.h"

namespace tavmorphop {
namespace {

// The interior's first column alone: its runs hold for every piece, all of
// whose elements are interior too.
ByteSubregion first_interior_column(std::uint32_t rows, std::uint32_t cols,
                                    const InteriorRect& interior) {
  return ByteSubregion(nullptr, rows, cols, interior.end_row - interior.first_row, 1,
                       interior.first_row, interior.first_col, kGrainSize);
}

PieceWindows piece_windows(const NeighborhoodProcessor& processor, const ByteSubregion& piece,
                           Combine combine) {
  std::pmr::memory_resource* const memory = std::pmr::get_default_resource();
  const std::span<const std::int32_t> offsets(processor.getNeighborOffsets(),
                                              processor.getNumNeighbors());
  PieceRuns runs = piece_runs(offsets, piece, memory);
  if (combine == Combine::kAny) reflect(runs.runs);
  const bool block33 = is_block33(runs.runs);
  RunGroups groups = block33 ? group_runs({}, memory) : group_runs(runs.runs, memory);
  return {std::move(runs), block33, std::move(groups)};
}

}  // namespace

TwodPlan::TwodPlan(const NeighborhoodProcessor& processor, std::uint32_t rows, std::uint32_t cols,
                   const InteriorRect& interior, Combine combine)
    : windows_(piece_windows(processor, first_interior_column(rows, cols, interior), combine)),
      strip_pools_(windows_.block33 ? std::make_unique<StripPools>() : nullptr),
      ahead_pools_(windows_.block33
                       ? nullptr
                       : std::make_unique<AheadPools>(rows, interior.end_col, windows_.runs.runs)),
      scratch_(std::make_unique<ThreadSlots<PieceScratch>>(!windows_.block33)) {
  const std::span<PieceScratch> all = scratch_->all();
  if (all.empty()) return;
  // Left uninitialized: the engines write what they read.
  scratch_bytes_ = std::make_unique_for_overwrite<std::byte[]>(all.size() * PieceScratch::kBytes);
  for (std::size_t k = 0; k < all.size(); ++k)
    all[k].buffer = scratch_bytes_.get() + k * PieceScratch::kBytes;
}

}  // namespace tavmorphop

/*
 * Drops the true elements that can never reach the image, merges the rest into column runs, and
 * takes from the runs' extremes the rectangle whose elements have every remaining neighbor inside.
 */
#include "interior/neighbor_runs.h"

#include <algorithm>

#include "twod_morphology.h"

namespace tavmorphop {

NeighborRuns neighbor_runs(const NeighborhoodDescription& description, std::uint32_t rows,
                           std::uint32_t cols, std::pmr::memory_resource* memory) {
  // A mask of one dimension is a single column; further dimensions must stay
  // at 0 to reach the image's plane.
  std::vector<std::uint32_t> limits(description.getNumDims(), 0);
  // The largest offset joining two rows: 4 in a 5-row image. Zero rows would wrap around, hence
  // the minimum of 1.
  if (!limits.empty()) limits[0] = rows - 1;
  if (limits.size() > 1) limits[1] = cols - 1;
  const NeighborhoodDescription::TrueElements elements =
      description.getTrueElementsWithin(limits.data());
  std::pmr::vector<SubscriptOffset> offsets(memory);
  offsets.reserve(elements.count);
  for (std::size_t k = 0; k < elements.count; ++k)
    offsets.push_back({elements.num_dims > 0 ? elements.at(k, 0) : 0,
                       elements.num_dims > 1 ? elements.at(k, 1) : 0});

  NeighborRuns result{column_runs(offsets, memory), {}};
  // Starting from 0 keeps the extremes from crossing the element itself: runs over rows 2 to 3
  // give min_row 0 and max_row 3, and no runs leave all four at 0.
  std::int32_t min_row = 0, max_row = 0, min_col = 0, max_col = 0;
  for (const ColumnRun& r : result.runs) {
    min_row = std::min(min_row, r.first_row);
    max_row = std::max(max_row, r.last_row);
    min_col = std::min(min_col, r.column);
    max_col = std::max(max_col, r.column);
  }
  result.source = twod_interior(rows, cols, min_row, max_row, min_col, max_col);
  return result;
}

}  // namespace tavmorphop

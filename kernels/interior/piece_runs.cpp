#include "interior/piece_runs.h"

#include <algorithm>
#include <cstdint>

#include "twod_morphology.h"

namespace tavmorphop {
namespace {

// Row and column of an element index. The quotient by a multiplication in
// double and a correction by one: a division per neighbor took a seventh of a
// 1024 by 1024 image's interior with the 15-by-15 square, whose pieces are two
// columns wide.
struct IndexSplitter {
  std::uint32_t rows;
  double inverse;

  SubscriptOffset operator()(std::uint32_t index) const {
    auto column = static_cast<std::uint32_t>(index * inverse);
    std::int64_t row = std::int64_t{index} - std::int64_t{column} * rows;
    if (row < 0) {
      --column;
      row += rows;
    } else if (row >= rows) {
      ++column;
      row -= rows;
    }
    return {static_cast<std::int32_t>(row), static_cast<std::int32_t>(column)};
  }
};

// Every neighbor converted, then sorted and merged into runs: for offsets in
// any order.
std::pmr::vector<ColumnRun> runs_of_any_order(std::span<const std::int32_t> offsets,
                                              std::uint32_t first, const IndexSplitter& split,
                                              const SubscriptOffset& origin,
                                              std::pmr::memory_resource* memory) {
  std::pmr::vector<SubscriptOffset> subscripts(offsets.size(), memory);
  for (std::size_t k = 0; k < offsets.size(); ++k) {
    const SubscriptOffset at = split(first + static_cast<std::uint32_t>(offsets[k]));
    subscripts[k] = {at.row - origin.row, at.column - origin.column};
  }
  return column_runs(subscripts, memory);
}

// Whether `runs` come in (column, row) order with a gap between runs of one
// column: then they are exactly the maximal runs of their offsets.
bool ordered_and_maximal(const std::pmr::vector<ColumnRun>& runs) {
  for (std::size_t k = 1; k < runs.size(); ++k) {
    const ColumnRun& a = runs[k - 1];
    const ColumnRun& b = runs[k];
    if (b.column < a.column || (b.column == a.column && b.first_row <= a.last_row + 1))
      return false;
  }
  return true;
}

}  // namespace

PieceRuns piece_runs(std::span<const std::int32_t> offsets, const ByteSubregion& piece,
                     std::pmr::memory_resource* memory) {
  const std::uint32_t rows = piece.numRows;
  const std::uint32_t first = piece.firstCol * rows + piece.firstRow;
  const auto count = static_cast<std::uint32_t>(offsets.size());
  const IndexSplitter split{rows, 1.0 / rows};
  const SubscriptOffset origin{static_cast<std::int32_t>(piece.firstRow),
                               static_cast<std::int32_t>(piece.firstCol)};

  // Neighbors usually come in mask order, column by column: an index one
  // above the last, the last not in the image's bottom row, extends the run,
  // and only a run's first neighbor is converted. Every neighbor costs a
  // compare instead of a conversion and a sort.
  PieceRuns result{std::pmr::vector<ColumnRun>(memory), {}};
  std::pmr::vector<ColumnRun>& runs = result.runs;
  runs.reserve(count);
  if (count > 0) {
    std::uint32_t last = first + static_cast<std::uint32_t>(offsets[0]);
    SubscriptOffset at = split(last);
    ColumnRun run{at.column, at.row, at.row};
    for (std::uint32_t k = 1; k < count; ++k) {
      const std::uint32_t index = first + static_cast<std::uint32_t>(offsets[k]);
      if (index == last + 1 && static_cast<std::uint32_t>(run.last_row) + 1 < rows) {
        ++run.last_row;
      } else {
        runs.push_back(run);
        at = split(index);
        run = {at.column, at.row, at.row};
      }
      last = index;
    }
    runs.push_back(run);
    for (ColumnRun& r : runs)
      r = {r.column - origin.column, r.first_row - origin.row, r.last_row - origin.row};
    // In any other order the runs found may not be the maximal ones.
    if (!ordered_and_maximal(runs)) runs = runs_of_any_order(offsets, first, split, origin, memory);
  }

  std::int32_t min_row = 0, max_row = 0, min_col = 0, max_col = 0;
  for (const ColumnRun& r : runs) {
    min_row = std::min(min_row, r.first_row);
    max_row = std::max(max_row, r.last_row);
    min_col = std::min(min_col, r.column);
    max_col = std::max(max_col, r.column);
  }
  result.source = twod_interior(rows, piece.numCols, min_row, max_row, min_col, max_col);
  return result;
}

}  // namespace tavmorphop

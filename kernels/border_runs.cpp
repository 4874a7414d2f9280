#include "border_runs.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "row_blocks.h"
#include "simd/logical_reduce.h"
#include "tavnhood/neighborhood_run_processor.h"
#include "term_reduction.h"
#include "window_scatter.h"

namespace tavmorphop {
namespace {

using Clipped = NeighborhoodRunProcessor::ClippedNeighbor;

// The rows that neighbors of rows `part` reach, inside the image.
RowRange reach_of(const RowRange& part, const OffsetBounds& bounds, std::uint32_t rows) {
  if (part.first >= part.end) return {0, 0};
  return {static_cast<std::uint32_t>(
              std::max<std::int64_t>(0, std::int64_t{part.first} + bounds.min_row)),
          static_cast<std::uint32_t>(
              std::min<std::int64_t>(rows, std::int64_t{part.end} + bounds.max_row))};
}

// Linear index of neighbor k at the first position where it lies inside, in
// a run down a column that starts at `column`. The sum wraps in 32 bits like
// every index of the image; only the end result is an index.
std::uint32_t at(std::uint32_t column, const Clipped& k) {
  return column + k.first + static_cast<std::uint32_t>(k.linear_offset);
}

// The terms of the current run down a column that starts at `column`: each
// neighbor reads the column it lies in, shifted by its row offset.
void column_terms(const NeighborhoodRunProcessor& processor, const unsigned char* in,
                  std::uint32_t column, std::vector<Term>& terms) {
  terms.clear();
  for (const Clipped& k : processor)
    terms.push_back({k.subscript_offsets[0], k.first, k.end, in + at(column, k)});
}

// Columns left and right of the interior.
template <typename Visit>
void for_each_border_column(std::uint32_t cols, const InteriorRect& interior, Visit&& visit) {
  for (std::uint32_t c = 0; c < interior.first_col; ++c) visit(c);
  for (std::uint32_t c = interior.end_col; c < cols; ++c) visit(c);
}

// dst[i] = 1 where src[i] is nonzero, else 0.
void store_logical(const unsigned char* src, unsigned char* dst, std::uint32_t n) {
  simd::any_true(&src, 1, dst, n);
}

// The border columns, whole: each element combines (any: OR, else AND) the
// input at the in-image neighbors that `processor` gives, and nothing else,
// so a dilation passes the reflected neighborhood. `acc` holds a column.
void gather_border_columns(NeighborhoodRunProcessor& processor, const unsigned char* in,
                           std::uint32_t rows, std::uint32_t cols, const InteriorRect& interior,
                           bool any, TermReduction& reduction, std::vector<Term>& terms,
                           std::vector<unsigned char>& acc, unsigned char* out) {
  for_each_border_column(cols, interior, [&](std::uint32_t c) {
    const std::uint32_t column = c * rows;
    processor.setRun(column, rows, 0);
    std::fill(acc.begin(), acc.end(), any ? 0 : 1);
    column_terms(processor, in, column, terms);
    reduction.reduce(terms, any, acc.data());
    store_logical(acc.data(), out + column, rows);
  });
}

}  // namespace

OffsetBounds clamped_bounds(const NeighborhoodDescription& description) {
  std::vector<std::int32_t> min_offsets = description.getMinSubscriptOffsets();
  for (auto& m : min_offsets) m = std::min(m, 0);
  std::vector<std::int32_t> max_offsets = description.getMaxSubscriptOffsets();
  for (auto& m : max_offsets) m = std::max(m, 0);
  const auto along = [](const std::vector<std::int32_t>& bounds, std::size_t d) {
    return d < bounds.size() ? bounds[d] : 0;
  };
  return {along(min_offsets, 0), along(max_offsets, 0), along(min_offsets, 1),
          along(max_offsets, 1)};
}

void dilate_border_runs(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                        const InteriorRect& interior, const NeighborhoodDescription& description,
                        const OffsetBounds& bounds, unsigned char* out) {
  const std::uint32_t image_size[2] = {rows, cols};
  TermReduction reduction;
  std::vector<Term> terms;
  std::vector<unsigned char> acc(rows);

  // Border columns, whole: each element gathers from the elements it is a
  // neighbor of, as the reflected neighborhood gives them.
  NeighborhoodRunProcessor gather(description, image_size, 2, NeighborhoodSide::kReflection);
  gather_border_columns(gather, in, rows, cols, interior, true, reduction, terms, acc, out);

  // True elements of the border columns store into the interior columns,
  // each border column as one line.
  NeighborhoodRunProcessor scatter(description, image_size, 2, NeighborhoodSide::kNeighbors);
  WindowScatter down(0, bounds.min_row, bounds.max_row, 1, bounds.min_col, bounds.max_col, rows);
  std::vector<unsigned char*> targets(static_cast<std::size_t>(bounds.max_col - bounds.min_col) +
                                      1);
  for_each_border_column(cols, interior, [&](std::uint32_t c) {
    for (std::int32_t q = bounds.min_col; q <= bounds.max_col; ++q) {
      const std::int64_t target = std::int64_t{c} + q;
      targets[static_cast<std::size_t>(q - bounds.min_col)] =
          target >= interior.first_col && target < interior.end_col
              ? out + static_cast<std::size_t>(target) * rows
              : nullptr;
    }
    const std::uint32_t column = c * rows;
    std::copy(in + column, in + column + rows, down.line());
    scatter.setRun(column, rows, 0);
    down.store(scatter, targets);
  });

  // True elements above and below the interior, row by row through row
  // blocks of the input rows and of the output rows they reach.
  const std::uint32_t width = interior.end_col - interior.first_col;
  const RowRange above{0, interior.first_row};
  const RowRange below{interior.end_row, rows};
  RowBlocks input({above, below}, interior.first_col, interior.end_col);
  input.load(in, rows);
  RowBlocks output({reach_of(above, bounds, rows), reach_of(below, bounds, rows)}, 0, cols);
  WindowScatter across(1, bounds.min_col, bounds.max_col, 0, bounds.min_row, bounds.max_row, width);
  targets.assign(static_cast<std::size_t>(bounds.max_row - bounds.min_row) + 1, nullptr);
  for (const RowRange& part : {above, below}) {
    for (std::uint32_t r = part.first; r < part.end; ++r) {
      for (std::int32_t q = bounds.min_row; q <= bounds.max_row; ++q) {
        const std::int64_t target = std::int64_t{r} + q;
        targets[static_cast<std::size_t>(q - bounds.min_row)] =
            target >= 0 && target < rows
                ? output.at(static_cast<std::uint32_t>(target), interior.first_col)
                : nullptr;
      }
      const unsigned char* source = input.at(r, interior.first_col);
      std::copy(source, source + width, across.line());
      scatter.setRun(r + interior.first_col * rows, width, 1);
      across.store(scatter, targets);
    }
  }
  output.store(out, rows, true);
}

void erode_border_runs(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                       const InteriorRect& interior, const NeighborhoodDescription& description,
                       const OffsetBounds& bounds, unsigned char* out) {
  const std::uint32_t image_size[2] = {rows, cols};
  NeighborhoodRunProcessor neighbors(description, image_size, 2, NeighborhoodSide::kNeighbors);
  TermReduction reduction;
  std::vector<Term> terms;
  std::vector<unsigned char> acc(rows);

  // Border columns, whole. Neighbors outside the image are not tested: a
  // position starts true and only in-image neighbors can clear it.
  gather_border_columns(neighbors, in, rows, cols, interior, false, reduction, terms, acc, out);

  // Rows above and below the interior, in the interior columns, from row
  // blocks of the input rows their neighbors reach.
  const std::uint32_t width = interior.end_col - interior.first_col;
  const RowRange above{0, interior.first_row};
  const RowRange below{interior.end_row, rows};
  RowBlocks input({reach_of(above, bounds, rows), reach_of(below, bounds, rows)}, 0, cols);
  input.load(in, rows);
  RowBlocks result({above, below}, interior.first_col, interior.end_col);
  for (const RowRange& part : {above, below}) {
    for (std::uint32_t r = part.first; r < part.end; ++r) {
      neighbors.setRun(r + interior.first_col * rows, width, 1);
      unsigned char* row = result.at(r, interior.first_col);
      std::fill(row, row + width, 1);
      terms.clear();
      for (const Clipped& k : neighbors) {
        const std::int32_t dc = k.subscript_offsets[1];
        terms.push_back({dc, k.first, k.end,
                         input.at(r + k.subscript_offsets[0], interior.first_col + k.first + dc)});
      }
      reduction.reduce(terms, false, row);
    }
  }
  result.store(out, rows, false);
}

}  // namespace tavmorphop

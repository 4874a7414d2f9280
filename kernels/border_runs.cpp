#include "border_runs.h"

#include <algorithm>
#include <vector>

#include "simd/logical_reduce.h"
#include "tavnhood/neighborhood_run_processor.h"

namespace tavmorphop {
namespace {

using Clipped = NeighborhoodRunProcessor::ClippedNeighbor;

// The clipped neighbors of the current run, sorted so that those covering the
// same positions are adjacent: each such group is one multi-source reduction.
std::vector<Clipped> grouped(const NeighborhoodRunProcessor& processor) {
  std::vector<Clipped> list(processor.begin(), processor.end());
  std::sort(list.begin(), list.end(), [](const Clipped& a, const Clipped& b) {
    return a.first != b.first ? a.first < b.first : a.end < b.end;
  });
  return list;
}

// acc[p] = max (any) or min (all) of acc[p] and the bytes of the neighbors
// that lie inside at position p; source(k) points at neighbor k's byte for
// position k.first.
template <typename Source>
void reduce_groups(const std::vector<Clipped>& list, bool any, unsigned char* acc, Source&& source,
                   std::vector<const unsigned char*>& sources) {
  for (std::size_t g = 0; g < list.size();) {
    const std::uint32_t first = list[g].first;
    const std::uint32_t end = list[g].end;
    sources.assign(1, acc + first);
    for (; g < list.size() && list[g].first == first && list[g].end == end; ++g)
      sources.push_back(source(list[g]));
    if (any)
      simd::max_of(sources.data(), sources.size(), acc + first, end - first);
    else
      simd::min_of(sources.data(), sources.size(), acc + first, end - first);
  }
}

// Rows [first_row, end_row) of columns [first_col, end_col), one row after the
// other: the border rows become contiguous for the vector code.
class RowBlock {
 public:
  RowBlock(std::uint32_t first_row, std::uint32_t end_row, std::uint32_t first_col,
           std::uint32_t end_col)
      : first_row_(first_row),
        first_col_(first_col),
        width_(end_col - first_col),
        bytes_(std::size_t{end_row - first_row} * width_, 0) {}

  unsigned char* row(std::uint32_t r) {
    return bytes_.data() + std::size_t{r - first_row_} * width_;
  }
  // Pointer to (r, c) for any column c of the block.
  unsigned char* at(std::uint32_t r, std::uint32_t c) { return row(r) + (c - first_col_); }

  void load(const unsigned char* image, std::uint32_t rows) {
    const std::uint32_t height = static_cast<std::uint32_t>(bytes_.size() / std::max(width_, 1u));
    for (std::uint32_t c = 0; c < width_; ++c) {
      const unsigned char* column = image + std::size_t{first_col_ + c} * rows + first_row_;
      for (std::uint32_t r = 0; r < height; ++r) bytes_[std::size_t{r} * width_ + c] = column[r];
    }
  }
  // out = 1 where the block is nonzero (or), or out = block reduced to 0/1.
  void store(unsigned char* image, std::uint32_t rows, bool or_into) const {
    const std::uint32_t height = static_cast<std::uint32_t>(bytes_.size() / std::max(width_, 1u));
    for (std::uint32_t c = 0; c < width_; ++c) {
      unsigned char* column = image + std::size_t{first_col_ + c} * rows + first_row_;
      for (std::uint32_t r = 0; r < height; ++r) {
        const bool value = bytes_[std::size_t{r} * width_ + c] != 0;
        if (or_into)
          column[r] = column[r] != 0 || value ? 1 : 0;
        else
          column[r] = value ? 1 : 0;
      }
    }
  }

 private:
  std::uint32_t first_row_;
  std::uint32_t first_col_;
  std::uint32_t width_;
  std::vector<unsigned char> bytes_;
};

// Linear index of neighbor k at the first position where it lies inside, in
// a run down a column that starts at `column`. The sum wraps in 32 bits like
// every index of the image; only the end result is an index.
std::uint32_t at(std::uint32_t column, const Clipped& k) {
  return column + k.first + static_cast<std::uint32_t>(k.linear_offset);
}

// Columns left and right of the interior.
template <typename Visit>
void for_each_border_column(std::uint32_t cols, const InteriorRect& interior, Visit&& visit) {
  for (std::uint32_t c = 0; c < interior.first_col; ++c) visit(c);
  for (std::uint32_t c = interior.end_col; c < cols; ++c) visit(c);
}

// The rows above and below the interior, as [first, end) ranges.
struct RowRange {
  std::uint32_t first;
  std::uint32_t end;
};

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
  std::vector<const unsigned char*> sources;
  std::vector<unsigned char> acc(rows);

  // Border columns, whole: each element gathers from the elements it is a
  // neighbor of, as the reflected neighborhood gives them.
  NeighborhoodRunProcessor gather(description, image_size, 2, NeighborhoodSide::kReflection);
  for_each_border_column(cols, interior, [&](std::uint32_t c) {
    const std::uint32_t column = c * rows;
    gather.setRun(column, rows, 0);
    std::fill(acc.begin(), acc.end(), 0);
    reduce_groups(
        grouped(gather), true, acc.data(), [&](const Clipped& k) { return in + at(column, k); },
        sources);
    const unsigned char* result = acc.data();
    simd::any_true(&result, 1, out + column, rows);
  });

  // True elements of the border columns store into the interior columns.
  NeighborhoodRunProcessor scatter(description, image_size, 2, NeighborhoodSide::kNeighbors);
  for_each_border_column(cols, interior, [&](std::uint32_t c) {
    const std::uint32_t column = c * rows;
    scatter.setRun(column, rows, 0);
    for (const Clipped& k : scatter) {
      const std::int64_t target_col = std::int64_t{c} + k.subscript_offsets[1];
      if (target_col < interior.first_col || target_col >= interior.end_col) continue;
      unsigned char* dst = out + at(column, k);
      const unsigned char* both[2] = {dst, in + column + k.first};
      simd::any_true(both, 2, dst, k.end - k.first);
    }
  });

  // True elements above and below the interior, row by row, through row
  // blocks: the input rows and the output rows they reach.
  const std::uint32_t width = interior.end_col - interior.first_col;
  const RowRange above{0, interior.first_row};
  const RowRange below{interior.end_row, rows};
  for (const RowRange& part : {above, below}) {
    if (part.first >= part.end) continue;
    RowBlock input(part.first, part.end, interior.first_col, interior.end_col);
    input.load(in, rows);
    const auto reach_first = static_cast<std::uint32_t>(
        std::max<std::int64_t>(0, std::int64_t{part.first} + bounds.min_row));
    const auto reach_end = static_cast<std::uint32_t>(
        std::min<std::int64_t>(rows, std::int64_t{part.end} + bounds.max_row));
    RowBlock output(reach_first, reach_end, 0, cols);
    for (std::uint32_t r = part.first; r < part.end; ++r) {
      scatter.setRun(r + interior.first_col * rows, width, 1);
      for (const Clipped& k : scatter) {
        unsigned char* dst = output.at(r + k.subscript_offsets[0],
                                       interior.first_col + k.first + k.subscript_offsets[1]);
        const unsigned char* both[2] = {dst, input.row(r) + k.first};
        simd::max_of(both, 2, dst, k.end - k.first);
      }
    }
    output.store(out, rows, true);
  }
}

void erode_border_runs(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                       const InteriorRect& interior, const NeighborhoodDescription& description,
                       const OffsetBounds& bounds, unsigned char* out) {
  const std::uint32_t image_size[2] = {rows, cols};
  NeighborhoodRunProcessor neighbors(description, image_size, 2, NeighborhoodSide::kNeighbors);
  std::vector<const unsigned char*> sources;
  std::vector<unsigned char> acc(std::max(rows, cols));

  // Border columns, whole. Neighbors outside the image are not tested: a
  // position starts true and only in-image neighbors can clear it.
  for_each_border_column(cols, interior, [&](std::uint32_t c) {
    const std::uint32_t column = c * rows;
    neighbors.setRun(column, rows, 0);
    std::fill(acc.begin(), acc.begin() + rows, 1);
    reduce_groups(
        grouped(neighbors), false, acc.data(), [&](const Clipped& k) { return in + at(column, k); },
        sources);
    const unsigned char* result = acc.data();
    simd::all_true(&result, 1, out + column, rows);
  });

  // Rows above and below the interior, in the interior columns, from a row
  // block of the input rows their neighbors reach.
  const std::uint32_t width = interior.end_col - interior.first_col;
  const RowRange above{0, interior.first_row};
  const RowRange below{interior.end_row, rows};
  for (const RowRange& part : {above, below}) {
    if (part.first >= part.end) continue;
    const auto reach_first = static_cast<std::uint32_t>(
        std::max<std::int64_t>(0, std::int64_t{part.first} + bounds.min_row));
    const auto reach_end = static_cast<std::uint32_t>(
        std::min<std::int64_t>(rows, std::int64_t{part.end} + bounds.max_row));
    RowBlock input(reach_first, reach_end, 0, cols);
    input.load(in, rows);
    RowBlock result(part.first, part.end, interior.first_col, interior.end_col);
    for (std::uint32_t r = part.first; r < part.end; ++r) {
      neighbors.setRun(r + interior.first_col * rows, width, 1);
      unsigned char* row = result.row(r);
      std::fill(row, row + width, 1);
      reduce_groups(
          grouped(neighbors), false, row,
          [&](const Clipped& k) {
            return input.at(r + k.subscript_offsets[0],
                            interior.first_col + k.first + k.subscript_offsets[1]);
          },
          sources);
    }
    result.store(out, rows, false);
  }
}

}  // namespace tavmorphop

#include "border_runs.h"

#include <algorithm>
#include <initializer_list>
#include <tuple>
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

// The rows above and below the interior, as [first, end) ranges.
struct RowRange {
  std::uint32_t first;
  std::uint32_t end;
};

// Some rows of columns [first_col, end_col), stored one row after the other so
// that the vector code runs along rows. The rows come in ranges (above and
// below the interior) that are moved to and from the image in one sweep over
// the columns: the border rows of a column are far apart in memory from those
// of the next column, so each sweep costs a cache and TLB miss per column.
class RowBlocks {
 public:
  RowBlocks(std::initializer_list<RowRange> ranges, std::uint32_t first_col, std::uint32_t end_col)
      : first_col_(first_col), width_(end_col - first_col), stride_(row_stride(width_)) {
    std::size_t height = 0;
    for (const RowRange& range : ranges) {
      if (range.first >= range.end) continue;
      ranges_.push_back({range, height});
      height += range.end - range.first;
    }
    bytes_.assign(height * stride_, 0);
  }

  // Pointer to (r, c); r must lie in one of the ranges.
  unsigned char* at(std::uint32_t r, std::uint32_t c) {
    for (const Placed& placed : ranges_) {
      if (r >= placed.range.first && r < placed.range.end)
        return bytes_.data() + (placed.start + (r - placed.range.first)) * stride_ +
               (c - first_col_);
    }
    return nullptr;  // not reached: callers ask only for rows of the ranges
  }

  void load(const unsigned char* image, std::uint32_t rows) {
    sweep(image, rows, [&](std::size_t index, unsigned char& cell) { cell = image[index]; });
  }
  // The image becomes 1 where it or the block is nonzero (or_into), or the
  // block reduced to 0 and 1.
  void store(unsigned char* image, std::uint32_t rows, bool or_into) {
    sweep(image, rows, [&](std::size_t index, unsigned char& cell) {
      image[index] = (cell | (or_into ? image[index] : 0)) != 0 ? 1 : 0;
    });
  }

 private:
  // An odd number of cache lines per row: the sweeps walk the block down its
  // columns, and rows a power of two apart would all fall into one cache set.
  static std::size_t row_stride(std::uint32_t width) {
    return ((std::size_t{width} + 63) / 64 | 1) * 64;
  }

  struct Placed {
    RowRange range;
    std::size_t start;  // first row of the range within the block
  };

  // Columns this far ahead are prefetched: the sweep's addresses are known,
  // and each column's border rows are a miss otherwise, often in another
  // core's cache, where the interior pass just wrote them.
  static constexpr std::uint32_t kPrefetchColumns = 24;

  template <typename Move>
  void sweep(const unsigned char* image, std::uint32_t rows, Move&& move) {
    for (std::uint32_t c = 0; c < width_; ++c) {
      const std::size_t column = std::size_t{first_col_ + c} * rows;
      if (c + kPrefetchColumns < width_) {
        const std::size_t ahead = column + std::size_t{kPrefetchColumns} * rows;
        for (const Placed& placed : ranges_) __builtin_prefetch(image + ahead + placed.range.first);
      }
      for (const Placed& placed : ranges_) {
        unsigned char* cell = bytes_.data() + placed.start * stride_ + c;
        for (std::uint32_t r = placed.range.first; r < placed.range.end; ++r, cell += stride_)
          move(column + r, *cell);
      }
    }
  }

  std::uint32_t first_col_;
  std::uint32_t width_;
  std::size_t stride_;
  std::vector<Placed> ranges_;
  std::vector<unsigned char> bytes_;
};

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

// Columns left and right of the interior.
template <typename Visit>
void for_each_border_column(std::uint32_t cols, const InteriorRect& interior, Visit&& visit) {
  for (std::uint32_t c = 0; c < interior.first_col; ++c) visit(c);
  for (std::uint32_t c = interior.end_col; c < cols; ++c) visit(c);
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

  // True elements above and below the interior, row by row through row
  // blocks of the input rows and of the output rows they reach. The stores
  // into one output row from neighbors of one column offset cover the same
  // positions, so they gather into one reduction.
  const std::uint32_t width = interior.end_col - interior.first_col;
  const RowRange above{0, interior.first_row};
  const RowRange below{interior.end_row, rows};
  RowBlocks input({above, below}, interior.first_col, interior.end_col);
  input.load(in, rows);
  RowBlocks output({reach_of(above, bounds, rows), reach_of(below, bounds, rows)}, 0, cols);
  struct Gather {
    std::uint32_t target_row;
    std::int32_t col_offset;
    std::uint32_t first;
    std::uint32_t end;
    const unsigned char* source;
  };
  std::vector<Gather> gathers;
  for (const RowRange& part : {above, below}) {
    for (std::uint32_t r = part.first; r < part.end; ++r) {
      scatter.setRun(r + interior.first_col * rows, width, 1);
      for (const Clipped& k : scatter)
        gathers.push_back({r + k.subscript_offsets[0], k.subscript_offsets[1], k.first, k.end,
                           input.at(r, interior.first_col + k.first)});
    }
  }
  std::sort(gathers.begin(), gathers.end(), [](const Gather& a, const Gather& b) {
    return std::tie(a.target_row, a.col_offset, a.first, a.end) <
           std::tie(b.target_row, b.col_offset, b.first, b.end);
  });
  for (std::size_t g = 0; g < gathers.size();) {
    const Gather& head = gathers[g];
    unsigned char* dst =
        output.at(head.target_row, interior.first_col + head.first + head.col_offset);
    sources.assign(1, dst);
    for (; g < gathers.size() && gathers[g].target_row == head.target_row &&
           gathers[g].col_offset == head.col_offset && gathers[g].first == head.first &&
           gathers[g].end == head.end;
         ++g)
      sources.push_back(gathers[g].source);
    simd::max_of(sources.data(), sources.size(), dst, head.end - head.first);
  }
  output.store(out, rows, true);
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
      reduce_groups(
          grouped(neighbors), false, row,
          [&](const Clipped& k) {
            return input.at(r + k.subscript_offsets[0],
                            interior.first_col + k.first + k.subscript_offsets[1]);
          },
          sources);
    }
  }
  result.store(out, rows, false);
}

}  // namespace tavmorphop

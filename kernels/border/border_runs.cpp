#include "border/border_runs.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "border/line_windows.h"
#include "border/row_blocks.h"
#include "nd/nd_morphology.h"
#include "simd/logical_reduce.h"
#include "tavnhood/neighborhood_run_processor.h"

namespace tavmorphop {
namespace {

// The rows that neighbors of rows `part` reach, inside the image.
RowRange reach_of(const RowRange& part, const OffsetBounds& bounds, std::uint32_t rows) {
  if (part.first >= part.end) return {0, 0};
  return {static_cast<std::uint32_t>(
              std::max<std::int64_t>(0, std::int64_t{part.first} + bounds.min_row)),
          static_cast<std::uint32_t>(
              std::min<std::int64_t>(rows, std::int64_t{part.end} + bounds.max_row))};
}

// Columns left and right of the interior.
template <typename Visit>
void for_each_border_column(std::uint32_t cols, const ImageRect& interior, Visit&& visit) {
  for (std::uint32_t c = 0; c < interior.first_col; ++c) visit(c);
  for (std::uint32_t c = interior.end_col; c < cols; ++c) visit(c);
}

// The lines at offsets q across from line n: line(n + q), or null where
// n + q lies outside [0, count).
template <typename Line>
auto lines_around(std::int64_t n, std::int64_t count, const Line& line) {
  return [n, count, &line](std::int64_t q) {
    const std::int64_t at = n + q;
    return at >= 0 && at < count ? line(at) : nullptr;
  };
}

// Line windows for runs of `length` positions along dimension `along`, of
// extent `extent` in the image, with the neighbors' offsets along it in
// [min, max] cut to (-extent, extent): a neighbor further off lies inside
// nowhere, and the windows' padding follows the span, which a mask far
// larger than the image would otherwise make as long as the mask.
LineWindows windows_along(unsigned int along, std::int32_t min, std::int32_t max,
                          std::uint32_t extent, std::uint32_t length) {
  const std::int64_t reach = std::int64_t{extent} - 1;
  return LineWindows(along, static_cast<std::int32_t>(std::max<std::int64_t>(min, -reach)),
                     static_cast<std::int32_t>(std::min<std::int64_t>(max, reach)), 1 - along,
                     length);
}

// The border columns, whole: each element combines the input at the
// in-image neighbors that `processor` gives, and nothing else, so a dilation
// passes the reflected neighborhood.
void gather_border_columns(NeighborhoodRunProcessor& processor, const unsigned char* in,
                           std::uint32_t rows, std::uint32_t cols, const ImageRect& interior,
                           const OffsetBounds& bounds, Combine combine, unsigned char* out) {
  // The reflected neighborhood, which a dilation passes, reaches the other way.
  const bool any = combine == Combine::kAny;
  const std::int32_t min_row = any ? -bounds.max_row : bounds.min_row;
  const std::int32_t max_row = any ? -bounds.min_row : bounds.max_row;
  LineWindows windows = windows_along(0, min_row, max_row, rows, rows);
  std::vector<unsigned char> acc(rows);
  const auto column_at = [&](std::int64_t at) { return in + static_cast<std::size_t>(at) * rows; };
  for_each_border_column(cols, interior, [&](std::uint32_t c) {
    const std::uint32_t column = c * rows;
    processor.setRun(column, rows, 0);
    const auto lines = lines_around(c, cols, column_at);
    std::fill(acc.begin(), acc.end(), any ? 0 : 1);
    windows.gather(processor, LinesAcross<const unsigned char>(lines), 0, rows, combine,
                   acc.data());
    const unsigned char* source = acc.data();
    simd::any_true(&source, 1, out + column, rows);
  });
}

// The rows above and below the interior.
struct BorderParts {
  RowRange above;
  RowRange below;
};
BorderParts border_parts(std::uint32_t rows, const ImageRect& interior) {
  return {{0, interior.first_row}, {interior.end_row, rows}};
}

// The input rows that a border pass reads, in columns [first_col, end_col):
// what the interior pieces save, or else the pass loads from the image.
struct InputRows {
  RowRange above;
  RowRange below;
  std::uint32_t first_col;
  std::uint32_t end_col;

  ColumnRows saved_form() const { return ColumnRows({above, below}, first_col, end_col); }
};

// A dilation reads the rows above and below the interior in the interior
// columns; an erosion the rows their neighbors reach, in every column.
InputRows dilate_input(std::uint32_t rows, const ImageRect& interior) {
  const BorderParts parts = border_parts(rows, interior);
  return {parts.above, parts.below, interior.first_col, interior.end_col};
}
InputRows erode_input(std::uint32_t rows, std::uint32_t cols, const ImageRect& interior,
                      const OffsetBounds& bounds) {
  const BorderParts parts = border_parts(rows, interior);
  return {reach_of(parts.above, bounds, rows), reach_of(parts.below, bounds, rows), 0, cols};
}

// `input`'s rows: from `saved` when the pieces saved them (made by its
// saved_form()), else from the image.
RowBlocks input_rows(const ColumnRows* saved, const InputRows& input, const unsigned char* in,
                     std::uint32_t rows) {
  if (saved != nullptr) return RowBlocks(*saved);
  RowBlocks blocks({input.above, input.below}, input.first_col, input.end_col);
  blocks.load(in, rows);
  return blocks;
}

// What the border runs cost, in positions combined with one neighbor by the
// N-dimensional pass: through line windows, kWindowLine per line of
// neighbors and run (kStoreLine for the dilation's stores into row blocks of
// the output, above and below the interior); through the N-dimensional pass,
// kNdPart for building its processor, then one per neighbor and position,
// and kClippedPosition more per neighbor at each position that its processor
// clips apart from the others, near an edge across the pass's lines
// (docs/tuning.md, "Long one-row and one-column masks").
constexpr std::size_t kWindowLine = 1024;
constexpr std::size_t kStoreLine = 4 * kWindowLine;
constexpr std::size_t kNdPart = std::size_t{1} << 18;
constexpr std::size_t kClippedPosition = 32;

// Whether `runs` runs like the processor's current one, of `length`
// positions of which `clipped` are clipped apart, cost less through the
// N-dimensional pass than through line windows at `line_cost` per line.
// Down a column, each true element of a one-row mask is a line of its own.
bool prefers_nd_runs(const NeighborhoodRunProcessor& processor, std::uint32_t runs,
                     std::uint32_t length, std::uint32_t clipped, std::size_t line_cost) {
  std::size_t neighbors = 0;
  for (const auto& line : processor.lines()) neighbors += line.count;
  return processor.lines().size() * line_cost * runs >
         kNdPart + neighbors * (length + kClippedPosition * std::size_t{clipped}) * runs;
}

// Whether the border columns go through the N-dimensional pass, judged on
// the first of them; false when there are none. The pass runs down the
// columns too, and clips the positions within reach of the top and bottom.
bool columns_prefer_nd(NeighborhoodRunProcessor& processor, std::uint32_t rows, std::uint32_t cols,
                       const ImageRect& interior, const OffsetBounds& bounds) {
  const std::uint32_t border_cols = cols - (interior.end_col - interior.first_col);
  if (border_cols == 0) return false;
  const std::uint32_t c = interior.first_col > 0 ? 0 : interior.end_col;
  processor.setRun(c * rows, rows, 0);
  const auto clipped = static_cast<std::uint32_t>(
      std::min<std::int64_t>(rows, std::int64_t{bounds.max_row} - bounds.min_row));
  return prefers_nd_runs(processor, border_cols, rows, clipped, kWindowLine);
}

// The same for the rows above and below the interior, whose line windows
// cost `line_cost` per line. The N-dimensional pass runs across them, down
// the columns, where each of their positions lies within reach of the top or
// the bottom.
bool rows_prefer_nd(NeighborhoodRunProcessor& processor, std::uint32_t rows,
                    const ImageRect& interior, std::size_t line_cost) {
  const std::uint32_t border_rows = rows - (interior.end_row - interior.first_row);
  if (border_rows == 0) return false;
  const std::uint32_t r = interior.first_row > 0 ? 0 : interior.end_row;
  const std::uint32_t width = interior.end_col - interior.first_col;
  processor.setRun(r + interior.first_col * rows, width, 1);
  return prefers_nd_runs(processor, border_rows, width, width, line_cost);
}

// Computes `rect` through the N-dimensional pass `part`, unless it is empty.
template <typename Part>
void through_nd(Part part, const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                const NeighborhoodDescription& description, const ImageRect& rect,
                unsigned char* out) {
  if (rect.first_row < rect.end_row && rect.first_col < rect.end_col)
    part(in, rows, cols, description, rect, out);
}

// Images of at least this many bytes have their border rows saved by the
// interior pieces. With the pieces saving them, the calls on 15 threads took
// 3 to 7 % less time on 4096 by 4096 and 8 to 20 % less on 512 by 32768
// (its 32768 columns); on 1024 by 1024, in the cache, the 3-by-3 calls on
// one thread took 7 % more.
constexpr std::size_t kSaveRowsBytes = std::size_t{8} << 20;

}  // namespace

bool pieces_save_border_rows(std::uint32_t rows, std::uint32_t cols) {
  return std::size_t{rows} * cols >= kSaveRowsBytes;
}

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

ColumnRows dilate_border_rows(std::uint32_t rows, std::uint32_t /*cols*/, const ImageRect& interior,
                              const OffsetBounds& /*bounds*/) {
  return dilate_input(rows, interior).saved_form();
}

ColumnRows erode_border_rows(std::uint32_t rows, std::uint32_t cols, const ImageRect& interior,
                             const OffsetBounds& bounds) {
  return erode_input(rows, cols, interior, bounds).saved_form();
}

void save_piece_rows(ColumnRows* saved, const SubregionPair& piece) {
  if (saved == nullptr) return;
  const ImageRect rect = rect_of(piece.first);
  saved->save(piece.first.data, piece.first.numRows, rect.first_col, rect.end_col);
}

void dilate_border_runs(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                        const ImageRect& interior, const NeighborhoodDescription& description,
                        const OffsetBounds& bounds, const ColumnRows* saved, unsigned char* out) {
  const std::uint32_t image_size[2] = {rows, cols};
  NeighborhoodRunProcessor scatter(description, image_size, 2, NeighborhoodSide::kNeighbors);
  const auto nd = [&](const ImageRect& rect) {
    through_nd(dilate_binary_part, in, rows, cols, description, rect, out);
  };

  if (columns_prefer_nd(scatter, rows, cols, interior, bounds)) {
    // The columns that true border elements reach, whole: from the left
    // border columns up to span, from the right ones down to cols - span.
    const auto span = static_cast<std::uint32_t>(
        std::min<std::int64_t>(cols, std::int64_t{bounds.max_col} - bounds.min_col));
    const std::uint32_t left_end = interior.first_col > 0 ? span : 0;
    nd({0, rows, 0, left_end});
    nd({0, rows, interior.end_col < cols ? std::max(left_end, cols - span) : cols, cols});
  } else {
    // Border columns, whole: each element gathers from the elements it is a
    // neighbor of, as the reflected neighborhood gives them.
    NeighborhoodRunProcessor gather(description, image_size, 2, NeighborhoodSide::kReflection);
    gather_border_columns(gather, in, rows, cols, interior, bounds, Combine::kAny, out);

    // True elements of the border columns store into the interior columns,
    // each border column as one line.
    LineWindows down = windows_along(0, bounds.min_row, bounds.max_row, rows, rows);
    const auto interior_column_at = [&](std::int64_t at) {
      return at >= interior.first_col && at < interior.end_col
                 ? out + static_cast<std::size_t>(at) * rows
                 : nullptr;
    };
    for_each_border_column(cols, interior, [&](std::uint32_t c) {
      const auto targets = lines_around(c, cols, interior_column_at);
      const std::uint32_t column = c * rows;
      std::copy(in + column, in + column + rows, down.line());
      scatter.setRun(column, rows, 0);
      down.store(scatter, LinesAcross<unsigned char>(targets));
    });
  }

  // True elements above and below the interior: the interior columns of the
  // rows they reach, whole, or row by row through row blocks of the input
  // rows and of the output rows they reach.
  const auto [above, below] = border_parts(rows, interior);
  const RowRange reach_above = reach_of(above, bounds, rows);
  const RowRange reach_below = reach_of(below, bounds, rows);
  if (rows_prefer_nd(scatter, rows, interior, kStoreLine)) {
    nd({reach_above.first, reach_above.end, interior.first_col, interior.end_col});
    nd({std::max(reach_above.end, reach_below.first), reach_below.end, interior.first_col,
        interior.end_col});
    return;
  }
  const std::uint32_t width = interior.end_col - interior.first_col;
  RowBlocks input = input_rows(saved, dilate_input(rows, interior), in, rows);
  RowBlocks output({reach_above, reach_below}, 0, cols);
  LineWindows across = windows_along(1, bounds.min_col, bounds.max_col, cols, width);
  const auto output_row_at = [&](std::int64_t at) {
    return output.at(static_cast<std::uint32_t>(at), interior.first_col);
  };
  for (const RowRange& part : {above, below}) {
    for (std::uint32_t r = part.first; r < part.end; ++r) {
      const auto targets = lines_around(r, rows, output_row_at);
      const unsigned char* source = input.at(r, interior.first_col);
      std::copy(source, source + width, across.line());
      scatter.setRun(r + interior.first_col * rows, width, 1);
      across.store(scatter, LinesAcross<unsigned char>(targets));
    }
  }
  output.store(out, rows, true);
}

void erode_border_runs(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                       const ImageRect& interior, const NeighborhoodDescription& description,
                       const OffsetBounds& bounds, ColumnRows* saved, unsigned char* out) {
  const std::uint32_t image_size[2] = {rows, cols};
  NeighborhoodRunProcessor neighbors(description, image_size, 2, NeighborhoodSide::kNeighbors);
  const auto nd = [&](const ImageRect& rect) {
    through_nd(erode_binary_part, in, rows, cols, description, rect, out);
  };

  // Border columns, whole. Neighbors outside the image are not tested: a
  // position starts true and only in-image neighbors can clear it.
  if (columns_prefer_nd(neighbors, rows, cols, interior, bounds)) {
    nd({0, rows, 0, interior.first_col});
    nd({0, rows, interior.end_col, cols});
  } else {
    gather_border_columns(neighbors, in, rows, cols, interior, bounds, Combine::kAll, out);
  }

  // Rows above and below the interior, in the interior columns, whole or
  // from row blocks of the input rows their neighbors reach.
  const auto [above, below] = border_parts(rows, interior);
  if (rows_prefer_nd(neighbors, rows, interior, kWindowLine)) {
    nd({above.first, above.end, interior.first_col, interior.end_col});
    nd({below.first, below.end, interior.first_col, interior.end_col});
    return;
  }
  const std::uint32_t width = interior.end_col - interior.first_col;
  if (saved != nullptr) {
    saved->save(in, rows, 0, interior.first_col);
    saved->save(in, rows, interior.end_col, cols);
  }
  RowBlocks input = input_rows(saved, erode_input(rows, cols, interior, bounds), in, rows);
  RowBlocks result({above, below}, interior.first_col, interior.end_col);
  LineWindows across = windows_along(1, bounds.min_col, bounds.max_col, cols, width);
  const std::int64_t first_col = interior.first_col;
  const auto input_row_at = [&](std::int64_t at) {
    return static_cast<const unsigned char*>(
        input.at(static_cast<std::uint32_t>(at), interior.first_col));
  };
  for (const RowRange& part : {above, below}) {
    for (std::uint32_t r = part.first; r < part.end; ++r) {
      neighbors.setRun(r + interior.first_col * rows, width, 1);
      const auto lines = lines_around(r, rows, input_row_at);
      unsigned char* row = result.at(r, interior.first_col);
      std::fill(row, row + width, 1);
      across.gather(neighbors, LinesAcross<const unsigned char>(lines), -first_col,
                    std::int64_t{cols} - first_col, Combine::kAll, row);
    }
  }
  result.store(out, rows, false);
}

}  // namespace tavmorphop

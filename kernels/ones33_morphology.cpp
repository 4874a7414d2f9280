#include "ones33_morphology.h"

#include <cstddef>
#include <optional>

#include "border/border_rules.h"
#include "border/border_runs.h"
#include "interior/block33_windows.h"
#include "tavnhood/neighborhood_description.h"
#include "tavnhood/neighborhood_processor.h"
#include "zero_fill.h"

namespace tavmorphop {
namespace {

// Rows 1 to R-2 of columns 1 to C-2: every 3-by-3 block there is inside.
ImageRect ones33_interior(std::uint32_t rows, std::uint32_t cols) {
  return {1, rows - 1, 1, cols - 1};
}

bool has_interior(std::uint32_t rows, std::uint32_t cols) {
  return rows > 2 && cols > 2;
}

// The whole image's size, which the engine weighs against the caches.
std::size_t image_bytes(const ByteSubregion& region) {
  return std::size_t{region.numRows} * region.numCols;
}

// Visits the border ring: column 0, column C-1, then rows 0 and R-1 of each
// column in between. Images of at most two rows or columns are visited whole
// (some elements twice, which changes nothing).
template <typename Rule>
void visit_ring(std::uint32_t rows, std::uint32_t cols, Rule&& rule) {
  if (rows == 0 || cols == 0) return;
  const std::uint32_t last_column = rows * cols - rows;
  for (std::uint32_t r = 0; r < rows; ++r) rule(r);
  for (std::uint32_t r = 0; r < rows; ++r) rule(last_column + r);
  for (std::uint32_t c = 1; c + 1 < cols; ++c) {
    rule(c * rows);
    rule(c * rows + rows - 1);
  }
}

// The offset bounds of the 3-by-3 block, for which a driver's interior pass
// saves the border pass's rows before the border pass reads the mask.
constexpr OffsetBounds kBlockBounds{-1, 1, -1, 1};

// Without an interior the image is visited element by element; with one, in
// runs (border_runs.h), which complete what the interior pass wrote. `saved`
// holds the rows that the interior pieces saved for the 3-by-3 block, or is
// null; a mask of other bounds reads its rows from the image.
template <typename Rule, typename Runs>
void run_border_pass(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                     const unsigned char* mask, const std::uint32_t* mask_size,
                     std::uint32_t mask_dims, unsigned char* out, ColumnRows* saved, Rule rule,
                     Runs runs) {
  const NeighborhoodDescription description(mask, mask_dims, mask_size, CenterType::kMiddle);
  if (has_interior(rows, cols)) {
    const OffsetBounds bounds = clamped_bounds(description);
    runs(in, rows, cols, ones33_interior(rows, cols), description, bounds,
         bounds == kBlockBounds ? saved : nullptr, out);
    return;
  }
  const std::uint32_t image_size[2] = {rows, cols};
  NeighborhoodProcessor processor(description, image_size, 2);
  visit_ring(rows, cols, [&](std::uint32_t e) { rule(in, out, processor, e); });
}

template <typename Body>
void run_interior(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                  unsigned char* out, ColumnRows* saved) {
  if (!has_interior(rows, cols)) return;
  run_interior_pass(in, out, rows, cols, ones33_interior(rows, cols), Body(rows, saved));
}

}  // namespace

// Every row of the piece's columns: the interior also stores into the border
// rows above and below it, and no other piece writes these columns.
void DilateLogical33InteriorAlgo::operator()(const SubregionPair& piece) const {
  const ImageRect own = rect_of(piece.first);
  const WindowJob job{piece.first.data,
                      piece.second.data,
                      rows_,
                      {0, rows_, own.first_col, own.end_col},
                      ones33_interior(rows_, piece.first.numCols)};
  reduce_block33_windows(job, Combine::kAny, image_bytes(piece.first));
  save_piece_rows(border_rows_, piece);
}

void ErodeLogical33InteriorAlgo::operator()(const SubregionPair& piece) const {
  const ImageRect own = rect_of(piece.first);
  const WindowJob job{
      piece.first.data, piece.second.data, rows_, own, {0, rows_, 0, piece.first.numCols}};
  reduce_block33_windows(job, Combine::kAll, image_bytes(piece.first));
  save_piece_rows(border_rows_, piece);
}

void dilate_binary_ones33_interior(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                   unsigned char* out, ColumnRows* border_rows) {
  run_interior<DilateLogical33InteriorAlgo>(in, rows, cols, out, border_rows);
}

void erode_binary_ones33_interior(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                  unsigned char* out, ColumnRows* border_rows) {
  run_interior<ErodeLogical33InteriorAlgo>(in, rows, cols, out, border_rows);
}

void dilate_binary_ones33_border(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                 const unsigned char* mask, const std::uint32_t* mask_size,
                                 std::uint32_t mask_dims, unsigned char* out, ColumnRows* saved) {
  run_border_pass(in, rows, cols, mask, mask_size, mask_dims, out, saved, dilate_border_element,
                  dilate_border_runs);
}

void erode_binary_ones33_border(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                const unsigned char* mask, const std::uint32_t* mask_size,
                                std::uint32_t mask_dims, unsigned char* out, ColumnRows* saved) {
  // The block includes the element itself, so a false element stays false
  // without asking the processor.
  run_border_pass(
      in, rows, cols, mask, mask_size, mask_dims, out, saved,
      [](const unsigned char* in, unsigned char* out, NeighborhoodProcessor& processor,
         std::uint32_t e) {
        if (in[e] != 0) erode_border_element(in, out, processor, e);
      },
      erode_border_runs);
}

namespace {

// With an interior, the two passes write every output byte between them, so
// only an image without one is cleared first. On a large image the interior
// pieces save the rows that the border pass reads for the 3-by-3 block.
template <auto Interior, auto BorderRows, auto Border>
void run_passes(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                const unsigned char* mask, const std::uint32_t* mask_size, std::uint32_t mask_dims,
                unsigned char* out, const BetweenPasses& between) {
  if (!has_interior(rows, cols)) zero_fill(out, rows * cols);
  std::optional<ColumnRows> saved;
  if (has_interior(rows, cols) && pieces_save_border_rows(rows, cols))
    saved.emplace(BorderRows(rows, cols, ones33_interior(rows, cols), kBlockBounds));
  ColumnRows* border_rows = saved ? &*saved : nullptr;
  Interior(in, rows, cols, out, border_rows);
  between();
  Border(in, rows, cols, mask, mask_size, mask_dims, out, border_rows);
}

}  // namespace

void dilate_binary_ones33(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                          const unsigned char* mask, const std::uint32_t* mask_size,
                          std::uint32_t mask_dims, unsigned char* out) {
  dilate_binary_ones33_with_hook(in, rows, cols, mask, mask_size, mask_dims, out, {});
}

void erode_binary_ones33(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                         const unsigned char* mask, const std::uint32_t* mask_size,
                         std::uint32_t mask_dims, unsigned char* out) {
  erode_binary_ones33_with_hook(in, rows, cols, mask, mask_size, mask_dims, out, {});
}

void dilate_binary_ones33_with_hook(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                    const unsigned char* mask, const std::uint32_t* mask_size,
                                    std::uint32_t mask_dims, unsigned char* out,
                                    const BetweenPasses& between) {
  run_passes<dilate_binary_ones33_interior, dilate_border_rows, dilate_binary_ones33_border>(
      in, rows, cols, mask, mask_size, mask_dims, out, between);
}

void erode_binary_ones33_with_hook(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                   const unsigned char* mask, const std::uint32_t* mask_size,
                                   std::uint32_t mask_dims, unsigned char* out,
                                   const BetweenPasses& between) {
  run_passes<erode_binary_ones33_interior, erode_border_rows, erode_binary_ones33_border>(
      in, rows, cols, mask, mask_size, mask_dims, out, between);
}

}  // namespace tavmorphop

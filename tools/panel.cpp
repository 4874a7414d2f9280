/*
 * Draws a set of two-dimensional images as a grid on one gray canvas, with a label above each.
 * compose_panel sizes every cell for the largest shrunken tile, then walks the tiles row by row,
 * drawing the label and letting draw_shrunk average the image beneath it.
 */
#include "panel.h"

#include <algorithm>

#include "bitmap_font.h"

namespace morphop {
namespace {

constexpr int kGap = 8;
constexpr int kLabelScale = 2;
// The extra 8 pixels are room around the text, which compose_panel starts 2 pixels below the top
// of the cell.
constexpr int kLabelHeight = kGlyphHeight * kLabelScale + 8;
constexpr unsigned char kBackground = 48;

// The divisions drop rows and columns that do not fill a whole block. Elements must be 0 or 1 for
// the gray value to stay within 255: with shrink 2 and three true elements, 255 * 3 / 4 gives 191.
void draw_shrunk(Canvas& panel, int left, int top, const Image& image, int shrink) {
  const Shape2d shape = two_dimensional_shape(image.size, "the panel");
  const int rows = static_cast<int>(shape.rows) / shrink;
  const int cols = static_cast<int>(shape.cols) / shrink;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < cols; ++x) {
      int count = 0;
      for (int c = x * shrink; c < (x + 1) * shrink; ++c)  // column-major: rows inner
        for (int r = y * shrink; r < (y + 1) * shrink; ++r)
          count += image.data[std::size_t(r) + std::size_t(c) * shape.rows];
      panel.set(left + x, top + y, static_cast<unsigned char>(255 * count / (shrink * shrink)));
    }
  }
}

}  // namespace

// Both columns and shrink are divisors and must be at least 1. Smaller images leave background in
// their cell.
Canvas compose_panel(const std::vector<PanelTile>& tiles, int columns, int shrink) {
  int tile_width = 0, tile_height = 0;
  for (const PanelTile& t : tiles) {
    const Shape2d shape = two_dimensional_shape(t.image->size, "the panel");
    tile_width = std::max(tile_width, static_cast<int>(shape.cols) / shrink);
    tile_height = std::max(tile_height, static_cast<int>(shape.rows) / shrink);
  }
  // Rounds up so that a partly filled last row gets its space: 5 tiles in 3 columns need (5 + 2) /
  // 3 = 2 rows.
  const int rows = (static_cast<int>(tiles.size()) + columns - 1) / columns;
  const int cell_width = tile_width + kGap;
  const int cell_height = kLabelHeight + tile_height + kGap;
  // Each cell ends with its own gap, so one more at the start frames the grid on all sides.
  Canvas panel(kGap + columns * cell_width, kGap + rows * cell_height, kBackground);
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    const int left = kGap + static_cast<int>(i) % columns * cell_width;
    const int top = kGap + static_cast<int>(i) / columns * cell_height;
    draw_text(panel, left, top + 2, tiles[i].label, kLabelScale, 255);
    draw_shrunk(panel, left, top + kLabelHeight, *tiles[i].image, shrink);
  }
  return panel;
}

}  // namespace morphop

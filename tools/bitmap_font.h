// A tiny 5-by-7 bitmap font for the demo: capital letters, digits, blank and
// ": - . ( )". Small letters are drawn as capitals, other characters as blanks.
#ifndef MORPHOP_BITMAP_FONT_H
#define MORPHOP_BITMAP_FONT_H

#include <string>

#include "canvas.h"

namespace morphop {

inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;  // five columns and one of spacing

// Draws `text` with its top left corner at (x, y), each font pixel a block of
// scale by scale canvas pixels.
void draw_text(Canvas& canvas, int x, int y, const std::string& text, int scale,
               unsigned char value);

inline int text_width(const std::string& text, int scale) {
  return static_cast<int>(text.size()) * kGlyphAdvance * scale - scale;
}

}  // namespace morphop

#endif

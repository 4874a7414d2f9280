#include "demo_picture.h"

#include <cstdlib>
#include <random>

#include "bitmap_font.h"
#include "canvas.h"

namespace morphop {
namespace {

constexpr int kSide = 1024;

void fill_disk(Canvas& c, int cx, int cy, int r, unsigned char value) {
  for (int y = cy - r; y <= cy + r; ++y)
    for (int x = cx - r; x <= cx + r; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) c.set(x, y, value);
}

// Bresenham's line, one pixel wide.
void draw_line(Canvas& c, int x0, int y0, int x1, int y1) {
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  for (int err = dx + dy;;) {
    c.set(x0, y0, 1);
    if (x0 == x1 && y0 == y1) return;
    const int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

void draw_shapes(Canvas& c) {
  c.fill_rect(60, 60, 200, 120, 1);
  c.fill_rect(300, 60, 120, 220, 1);
  fill_disk(c, 640, 170, 110, 1);
  fill_disk(c, 870, 130, 60, 1);
  fill_disk(c, 870, 130, 25, 0);   // a hole that closing fills
  fill_disk(c, 180, 400, 120, 1);  // a ring, eight pixels wide
  fill_disk(c, 180, 400, 112, 0);
  c.fill_rect(380, 330, 260, 180, 1);  // a frame, two pixels wide
  c.fill_rect(382, 332, 256, 176, 0);
}

void draw_lines(Canvas& c) {
  draw_line(c, 40, 580, 980, 580);
  draw_line(c, 990, 40, 990, 980);
  draw_line(c, 40, 980, 560, 620);
  // Lines two pixels apart, which the 3-by-3 closing merges.
  for (int x = 700; x <= 960; x += 3) draw_line(c, x, 330, x, 540);
}

void draw_texts(Canvas& c) {
  draw_text(c, 60, 640, "MORPHOLOGY", 9, 1);
  draw_text(c, 60, 730, "BINARY DILATION AND EROSION", 3, 1);
  draw_text(c, 60, 770, "THIN STROKES OF TWO PIXELS", 2, 1);
  draw_text(c, 60, 800, "AND OF ONE PIXEL VANISH UNDER EROSION", 1, 1);
  draw_text(c, 600, 860, "1024 X 1024", 4, 1);
}

// Flips about 0.5% of the pixels; raw mt19937 output is the same everywhere.
void add_salt_and_pepper(Canvas& c) {
  std::mt19937 rng(2026);
  for (auto& p : c.pixels)
    if (rng() % 1000 < 5) p = !p;
}

}  // namespace

Image demo_picture() {
  Canvas canvas(kSide, kSide, 0);
  draw_shapes(canvas);
  draw_lines(canvas);
  draw_texts(canvas);
  add_salt_and_pepper(canvas);
  Image image;
  image.size = {kSide, kSide};
  image.data = c_order_to_column_major(canvas.pixels, image.size);
  return image;
}

}  // namespace morphop

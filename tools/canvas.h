// A gray raster, row by row, for drawing the demo's picture and panel.
#ifndef MORPHOP_CANVAS_H
#define MORPHOP_CANVAS_H

#include <cstdint>

#include "image.h"

namespace morphop {

struct Canvas {
  Canvas(int width, int height, unsigned char background)
      : width(width), height(height), pixels(std::size_t(width) * height, background) {}

  // Both clip to the canvas, so shapes may reach past its edges.
  void set(int x, int y, unsigned char value) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[std::size_t(y) * width + x] = value;
  }
  void fill_rect(int x, int y, int w, int h, unsigned char value) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) set(i, j, value);
  }

  int width;
  int height;
  Bytes pixels;
};

}  // namespace morphop

#endif

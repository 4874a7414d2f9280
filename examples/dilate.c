/* Dilates a small image with a 3-by-3 cross and prints the result. */
#include <stdio.h>

#include "tavmorphop_binary_tbb.h"

enum { kRows = 5, kCols = 6 };

int main(void) {
  /* Column-major: element (r, c) is at r + c * kRows. Two true elements. */
  unsigned char image[kRows * kCols] = {0};
  image[1 + 1 * kRows] = 1;
  image[3 + 4 * kRows] = 1;
  const double image_size[2] = {kRows, kCols};
  const unsigned char cross[3 * 3] = {0, 1, 0, 1, 1, 1, 0, 1, 0};
  const double cross_size[2] = {3, 3};

  unsigned char out[kRows * kCols];
  dilate_binary_twod_tbb(image, image_size, 2, cross, cross_size, 2, out);

  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) putchar(out[r + c * kRows] ? '#' : '.');
    putchar('\n');
  }
  return 0;
}

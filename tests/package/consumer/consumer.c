/* Links the installed library, dilates and erodes one small image with a
 * one-dimensional and a two-dimensional pair, and checks the results. */
#include <stdio.h>
#include <string.h>

#include "tavmorphop_binary_tbb.h"

enum { kRows = 4, kCols = 5 };

int main(void) {
  /* Column-major: one true element at row 1, column 2. */
  unsigned char in[kRows * kCols] = {0};
  in[1 + 2 * kRows] = 1;
  const double size[2] = {kRows, kCols};
  const unsigned char row_of_three[3] = {1, 1, 1}; /* 1 by 3: along the columns */
  const double mask_size[2] = {1, 3};

  unsigned char grown[kRows * kCols];
  unsigned char expected[kRows * kCols] = {0};
  expected[1 + 1 * kRows] = expected[1 + 2 * kRows] = expected[1 + 3 * kRows] = 1;
  dilate_binary_twod_tbb(in, size, 2, row_of_three, mask_size, 2, grown);
  if (memcmp(grown, expected, sizeof grown) != 0) {
    fprintf(stderr, "dilate_binary_twod_tbb gave a wrong result\n");
    return 1;
  }
  unsigned char shrunk[kRows * kCols];
  erode_binary_tbb(grown, size, 2, row_of_three, mask_size, 2, shrunk);
  if (memcmp(shrunk, in, sizeof shrunk) != 0) {
    fprintf(stderr, "erode_binary_tbb gave a wrong result\n");
    return 1;
  }
  printf("consumer: libtavmorphop_binary_tbb %s works\n", libtavmorphop_binary_tbb_version);
  return 0;
}

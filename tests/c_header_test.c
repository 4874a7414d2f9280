/* The public header compiles as C and the functions link with C linkage. */
#include <stdio.h>
#include <string.h>

#include "tavmorphop_binary_tbb.h"

int main(void) {
  /* 3 rows by 2 columns, column-major; a single true element at row 1, column 0. */
  const unsigned char in[6] = {0, 1, 0, 0, 0, 0};
  const unsigned char mask[3] = {1, 1, 1}; /* a vertical 3-by-1 line */
  const double in_size[2] = {3, 2};
  const double mask_size[2] = {3, 1};
  const unsigned char expected[6] = {1, 1, 1, 0, 0, 0};
  unsigned char out[6];
  dilate_binary_tbb(in, in_size, 2, mask, mask_size, 2, out);
  if (memcmp(out, expected, sizeof out) != 0) {
    fprintf(stderr, "unexpected dilation result\n");
    return 1;
  }
  printf("version %s, built %s\n", libtavmorphop_binary_tbb_version,
         libtavmorphop_binary_tbb_build_date);
  return 0;
}

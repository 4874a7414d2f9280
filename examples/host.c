/* A minimal host: loads libtavmorphop_binary_tbb by name, finds its symbols
 * with dlsym and runs every exported operation on a small built-in pattern. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "tavmorphop_binary_tbb.h"

enum { kRows = 7, kCols = 12 };

/* Column-major, as the library expects: element (r, c) at r + c * kRows. */
static void print_image(const char* title, const unsigned char* image) {
  printf("%s\n", title);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) putchar(image[r + c * kRows] ? '#' : '.');
    putchar('\n');
  }
}

int main(void) {
  void* library = dlopen("libtavmorphop_binary_tbb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "cannot load libtavmorphop_binary_tbb.so.1: %s\n", dlerror());
    return 1;
  }
  const char** version = (const char**)dlsym(library, "libtavmorphop_binary_tbb_version");
  const char** build_date = (const char**)dlsym(library, "libtavmorphop_binary_tbb_build_date");
  if (version == NULL || build_date == NULL) {
    fprintf(stderr, "the library lacks its version symbols\n");
    return 1;
  }
  printf("libtavmorphop_binary_tbb version %s, built %s\n", *version, *build_date);

  /* A solid block survives a 3-by-3 erosion; the thin cross and the dots do not. */
  static const char* const kPattern[kRows] = {"............", ".####....#..", ".####...###.",
                                              ".####....#..", ".####.......", "........#.#.",
                                              "............"};
  unsigned char image[kRows * kCols];
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kCols; ++c) image[r + c * kRows] = kPattern[r][c] == '#';
  print_image("input:", image);

  static const char* const kNames[] = {"dilate_binary_tbb",        "erode_binary_tbb",
                                       "dilate_binary_twod_tbb",   "erode_binary_twod_tbb",
                                       "dilate_binary_ones33_tbb", "erode_binary_ones33_tbb"};
  const unsigned char ones33[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const double image_size[2] = {kRows, kCols};
  const double mask_size[2] = {3, 3};
  int found = 0;
  for (size_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
    tavmorphop_binary_tbb_function function;
    void* symbol = dlsym(library, kNames[i]);
    if (symbol == NULL) continue; /* not built into this version */
    memcpy(&function, &symbol, sizeof function);
    unsigned char out[kRows * kCols];
    function(image, image_size, 2, ones33, mask_size, 2, out);
    char title[64];
    snprintf(title, sizeof title, "%s, 3-by-3 all true:", kNames[i]);
    print_image(title, out);
    ++found;
  }
  dlclose(library);
  return found > 0 ? 0 : 1;
}

// The neighborhoods of the benchmark, as logical arrays in our column-major
// layout with their sizes.
#ifndef TAVMORPHOP_BENCH_MASKS_H
#define TAVMORPHOP_BENCH_MASKS_H

#include <string>

#include "images.h"

namespace bench {

struct Mask {
  std::string name;
  Sizes size;
  Bytes elements;
};

// Every element true: the 3-by-3 and 15-by-15 squares, the 3-by-3-by-3 cube.
Mask all_true_mask(const Sizes& size);
// The shape of OpenCV's 5-by-5 MORPH_ELLIPSE: the square without the two
// outer elements of each corner.
Mask ellipse_5x5();
// Elements within the Euclidean distance radius of the center.
Mask disk(std::uint32_t radius);
// A fixed 5-by-7 mask with 18 of its 35 elements true and no symmetry, so that
// a missing reflection or a wrong center shows in the output.
Mask asymmetric_5x7();
// A 1-by-cols mask whose last element alone is true.
Mask last_true_row_mask(std::uint32_t cols);
// A 1-by-cols mask whose first and last elements alone are true.
Mask ends_true_row_mask(std::uint32_t cols);
// A 1-by-cols mask with about 3 % of its elements true, at fixed
// pseudo-random places, and both ends.
Mask sparse_row_mask(std::uint32_t cols);
// The center of a 3-by-3-by-3 cube and its six face neighbors.
Mask cross_6_connected();
// The benchmark's two-dimensional masks by name (ones3x3, ones15x15,
// ellipse5x5, disk11x11, asym5x7, sparse1xN), for the drivers that take one
// on their command line; exits with status 2 on another name.
Mask mask_named_or_exit(const std::string& name);
// The middle plane of a three-dimensional mask along its third dimension, as
// a two-dimensional mask: the 3-by-3 square of the cube, the 3-by-3 plus of
// the cross.
Mask center_plane(const Mask& mask);

}  // namespace bench

#endif

// One dilation or erosion of a column-major byte image through the library's exports.
#ifndef TAVMORPHOP_PYTHON_MORPHOLOGY_CALL_H
#define TAVMORPHOP_PYTHON_MORPHOLOGY_CALL_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavmorphop_python {

enum class Operation { kDilate, kErode };

// Sizes per dimension, first dimension fastest (the library's order).
using Shape = std::vector<std::size_t>;

// What one call needs; the buffers belong to the caller and stay alive during the call.
struct MorphologyCall {
  Operation operation;
  const unsigned char* image;
  Shape image_shape;
  const unsigned char* structure;  // center at (n - 1) / 2 in each dimension of size n
  Shape structure_shape;
  unsigned char* out;
  // The library counts the outside as false for dilation and true for erosion; a call that wants
  // the other value gets it by overwriting the band of elements whose neighbors reach outside.
  bool outside_value;
};

// Runs the call on the export that fits it: ones33 for the 3-by-3 all-true structure on a 2-D
// image, twod for any other 2-D case, the N-dimensional pair otherwise. Throws what the library
// throws.
void run(const MorphologyCall& call);

}  // namespace tavmorphop_python

#endif

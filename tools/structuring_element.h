// Structuring elements named on the command line. Each is a logical mask in
// the library's layout; its center is where the library puts it, index
// (n - 1) / 2 in each dimension of size n.
#ifndef MORPHOP_STRUCTURING_ELEMENT_H
#define MORPHOP_STRUCTURING_ELEMENT_H

#include <string>

#include "image.h"

namespace morphop {

struct StructuringElement {
  Sizes size;
  Bytes mask;
};

// Largest side and radius accepted, so that a typo cannot ask for gigabytes.
inline constexpr std::uint32_t kMaxSide = 1001;
inline constexpr std::uint32_t kMaxRadius = (kMaxSide - 1) / 2;

// One of: ones33, square:N, rect:RxC, diamond:R, disk:R (two-dimensional);
// cross:N, ball:R (with `image_dims` dimensions); file:PATH. Throws Error for
// an empty, unknown or malformed text and for numbers out of range.
StructuringElement parse_structuring_element(const std::string& text, std::size_t image_dims);

// The 3-by-3 mask of nine true elements, whatever name produced it.
bool is_ones33(const StructuringElement& se);

}  // namespace morphop

#endif

// A logical image as morphop holds it: sizes and elements in the library's
// column-major layout (first dimension fastest), every element 0 or 1.
#ifndef MORPHOP_IMAGE_H
#define MORPHOP_IMAGE_H

#include <cstdint>
#include <span>
#include <vector>

namespace morphop {

using Sizes = std::vector<std::uint32_t>;
using Bytes = std::vector<unsigned char>;
using ByteView = std::span<const unsigned char>;

// How the source file stored its elements, so that the output is written
// the same way where its format allows.
struct StorageStyle {
  bool plain_text = false;     // PBM P1 or PGM P2 rather than P4 or P5
  bool fortran_order = false;  // .npy in Fortran (column-major) order
  bool bool_dtype = false;     // .npy of NumPy bools rather than uint8
};

struct Image {
  Sizes size;
  Bytes data;
  StorageStyle style;
};

// The library takes images of fewer than 2^32 elements.
inline constexpr std::uint64_t kMaxElements = (std::uint64_t{1} << 32) - 1;

// The default limit on the pixels of an input: morphop holds about three
// bytes per pixel at its peak (input, result and the step between), so this
// leaves most of a 24 GiB machine to everything else.
inline constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t{1} << 31;

class Progress;

struct ReadOptions {
  std::uint64_t max_pixels = kDefaultMaxPixels;
  Progress* progress = nullptr;  // told of every row read, when not null
};

// Sizes of an image read from a file, after checking that each fits in 32
// bits and that their product stays within kMaxElements and `max_pixels`;
// throws Error otherwise. `what` names the file for the message.
Sizes checked_sizes(const std::vector<std::uint64_t>& dims, const char* what,
                    std::uint64_t max_pixels);

std::uint64_t element_count(const Sizes& size);

// Rows and columns of an image with at most two dimensions other than
// trailing ones (an empty size is 1 by 1); throws Error naming `format`
// for images that need more and for empty ones, which no 2-D format holds.
struct Shape2d {
  std::uint32_t rows;
  std::uint32_t cols;
};
Shape2d two_dimensional_shape(const Sizes& size, const char* format);

// The same for formats that also hold a stack of planes (several images in
// one file): a third dimension is the number of planes.
struct Planes {
  Shape2d plane;
  std::uint32_t count;
};
Planes planes_shape(const Sizes& size, const char* format);

// Copies a matrix of `rows` by `cols` elements between two
// layouts: element (r, c) is at r * row_step + c * col_step in each.
struct MatrixLayout {
  std::uint64_t row_step;
  std::uint64_t col_step;
};
void copy_matrix(const unsigned char* src, MatrixLayout src_layout, unsigned char* dst,
                 MatrixLayout dst_layout, std::uint32_t rows, std::uint64_t cols);

// Rows the writers convert at a time, so that no copy of the whole image is made.
inline constexpr std::uint32_t kBandRows = 64;

// Rows [first_row, first_row + count) of plane `plane` of `image`, whose
// planes have `shape`, in row-major order into `out` (count * cols bytes).
void copy_rows(const Image& image, Shape2d shape, std::uint32_t plane, std::uint32_t first_row,
               std::uint32_t count, unsigned char* out);

// Reorders elements between the library's column-major layout and C order
// (last dimension fastest), which is also the row-by-row order of 2-D files.
Bytes column_major_to_c_order(const Bytes& data, const Sizes& size);
Bytes c_order_to_column_major(const Bytes& data, const Sizes& size);

}  // namespace morphop

#endif

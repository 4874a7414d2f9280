/*
 * Checks image sizes and rearranges elements between column-major storage and row-by-row order.
 * The shape functions reduce a list of sizes to rows, columns and planes and refuse what a format
 * cannot hold. Copying has two routes: reorder walks any number of dimensions one element at a
 * time, while copy_matrix moves a matrix tile by tile and serves copy_rows, which extracts a band
 * of one plane. Products of sizes are computed without further checks once checked_sizes has
 * bounded them.
 */
#include "image.h"

#include <algorithm>
#include <string>

#include "error.h"

namespace morphop {
namespace {

// Copies `src` into a new array whose dimension order[0] varies fastest,
// order[1] next and so on; src_stride[d] is dimension d's stride in `src`.
Bytes reorder(const Bytes& src, const Sizes& size, const std::vector<std::size_t>& order,
              const std::vector<std::uint64_t>& src_stride) {
  Bytes out(src.size());
  // With an empty dimension there is nothing to copy, and the carry below would compute size[d] -
  // 1 from zero.
  if (out.empty()) return out;
  std::vector<std::uint32_t> index(order.size(), 0);
  std::uint64_t from = 0;
  for (std::uint64_t to = 0; to < out.size(); ++to) {
    out[to] = src[from];
    // Odometer step: advance the fastest dimension, carrying into slower ones.
    for (std::size_t t = 0; t < order.size(); ++t) {
      const std::size_t d = order[t];
      if (++index[t] < size[d]) {
        from += src_stride[d];
        break;
      }
      // This dimension has run out: go back to its first element and let the next one in `order`
      // advance. For size {2, 3} read from C order the strides are {3, 1}, so `from` runs 0, 3, 1,
      // 4, 2, 5.
      from -= src_stride[d] * (size[d] - 1);
      index[t] = 0;
    }
  }
  return out;
}

// Sizes {4, 5, 6} give strides {1, 4, 20}.
std::vector<std::uint64_t> column_major_strides(const Sizes& size) {
  std::vector<std::uint64_t> stride(size.size());
  std::uint64_t s = 1;
  for (std::size_t d = 0; d < size.size(); ++d) {
    stride[d] = s;
    s *= size[d];
  }
  return stride;
}

// Sizes {4, 5, 6} give strides {30, 6, 1}.
std::vector<std::uint64_t> c_order_strides(const Sizes& size) {
  std::vector<std::uint64_t> stride(size.size());
  std::uint64_t s = 1;
  for (std::size_t d = size.size(); d-- > 0;) {
    stride[d] = s;
    s *= size[d];
  }
  return stride;
}

// Every dimension from index `kept` on must be 1: with `kept` 2, {5, 7, 1} passes and {5, 7, 2} is
// refused. With `kept` 3 the third size is not examined here, so the caller has to check it.
Shape2d shape_of_dimensions(const Sizes& size, std::size_t kept, const char* format,
                            const char* holds) {
  for (std::size_t d = kept; d < size.size(); ++d) {
    if (size[d] != 1) {
      throw Error(std::string(format) + " holds " + holds + "; this one has " +
                  std::to_string(size.size()) + " dimensions");
    }
  }
  // Missing dimensions count as 1, so {5} is five rows by one column.
  const Shape2d shape{size.size() > 0 ? size[0] : 1, size.size() > 1 ? size[1] : 1};
  if (shape.rows == 0 || shape.cols == 0)
    throw Error(std::string(format) + " cannot hold an empty image");
  return shape;
}

}  // namespace

Sizes checked_sizes(const std::vector<std::uint64_t>& dims, const char* what,
                    std::uint64_t max_pixels) {
  Sizes size;
  for (std::uint64_t n : dims) {
    // Tested before the cast below, which would turn 2^32 into 0.
    if (n > kMaxElements) throw Error(std::string(what) + ": a dimension of 2^32 or more");
    size.push_back(static_cast<std::uint32_t>(n));
  }
  // An empty dimension makes any product fine; otherwise stop before it overflows.
  for (std::uint32_t n : size)
    if (n == 0) return size;
  std::uint64_t count = 1;
  for (std::uint32_t n : size) {
    // Dividing avoids an overflowing product, and zero sizes have already returned above. For
    // 65536 by 65536 the quotient is 65535, which the count of 65536 exceeds, so the image is
    // refused.
    if (count > kMaxElements / n) {
      throw Error(std::string(what) + ": image of 2^32 elements or more");
    }
    count *= n;
  }
  if (count > max_pixels) {
    std::string shape;
    for (std::uint32_t n : size) shape += (shape.empty() ? "" : " x ") + std::to_string(n);
    throw Error(std::string(what) + ": " + shape + " is " + std::to_string(count) +
                " pixels, more than the limit of " + std::to_string(max_pixels) +
                " (see --max-pixels)");
  }
  return size;
}

// The product itself is not checked for overflow, so the sizes should have passed checked_sizes.
// An empty list gives 1, a single element.
std::uint64_t element_count(const Sizes& size) {
  std::uint64_t count = 1;
  for (std::uint32_t n : size) count *= n;
  return count;
}

Shape2d two_dimensional_shape(const Sizes& size, const char* format) {
  return shape_of_dimensions(size, 2, format, "two-dimensional images");
}

Planes planes_shape(const Sizes& size, const char* format) {
  const Shape2d plane =
      shape_of_dimensions(size, 3, format, "images of two dimensions or stacks of them");
  const std::uint32_t count = size.size() > 2 ? size[2] : 1;
  // shape_of_dimensions tests only rows and columns for zero, so an empty stack has to be caught
  // here.
  if (count == 0) throw Error(std::string(format) + " cannot hold an empty image");
  return {plane, count};
}

void copy_matrix(const unsigned char* src, MatrixLayout src_layout, unsigned char* dst,
                 MatrixLayout dst_layout, std::uint32_t rows, std::uint64_t cols) {
  // Through a 64-by-64 tile: every cache line of either side is then read or
  // written in one go, whatever set it falls in. Going straight across, the
  // strided side's lines all share one set when the stride is a power of two
  // (an image 16384 or 65536 wide) and are evicted before their next byte.
  constexpr std::uint32_t kTile = 64;
  unsigned char tile[kTile][kTile];
  // Visits one tile in the order that steps through `layout` byte by byte. The same (r, c) names
  // the same element on both sides, so a transposition comes from the steps alone.
  const auto visit = [](MatrixLayout layout, std::uint32_t row_count, std::uint64_t col_count,
                        auto&& at) {
    // The order in which `layout` is contiguous.
    if (layout.col_step == 1) {
      for (std::uint32_t r = 0; r < row_count; ++r)
        for (std::uint64_t c = 0; c < col_count; ++c) at(r, c);
    } else {
      for (std::uint64_t c = 0; c < col_count; ++c)
        for (std::uint32_t r = 0; r < row_count; ++r) at(r, c);
    }
  };
  for (std::uint32_t r0 = 0; r0 < rows; r0 += kTile) {
    // The last tile of a side may be smaller: 100 rows are taken as 64 and then 36.
    const std::uint32_t row_count = std::min(kTile, rows - r0);
    for (std::uint64_t c0 = 0; c0 < cols; c0 += kTile) {
      const std::uint64_t col_count = std::min<std::uint64_t>(kTile, cols - c0);
      const unsigned char* from = src + r0 * src_layout.row_step + c0 * src_layout.col_step;
      unsigned char* to = dst + r0 * dst_layout.row_step + c0 * dst_layout.col_step;
      visit(src_layout, row_count, col_count, [&](std::uint32_t r, std::uint64_t c) {
        tile[r][c] = from[r * src_layout.row_step + c * src_layout.col_step];
      });
      visit(dst_layout, row_count, col_count, [&](std::uint32_t r, std::uint64_t c) {
        to[r * dst_layout.row_step + c * dst_layout.col_step] = tile[r][c];
      });
    }
  }
}

void copy_rows(const Image& image, Shape2d shape, std::uint32_t plane, std::uint32_t first_row,
               std::uint32_t count, unsigned char* out) {
  const std::uint64_t rows = shape.rows, cols = shape.cols;
  // In the source the next row is one byte on and the next column `rows` bytes on. With 5 rows and
  // 4 columns, row 2, column 1 of plane 1 is at 20 + 2 + 5 = 27. The 64-bit `rows` keeps the plane
  // offset from wrapping at 32 bits.
  copy_matrix(image.data.data() + plane * rows * cols + first_row, {1, rows}, out, {cols, 1}, count,
              cols);
}

Bytes column_major_to_c_order(const Bytes& data, const Sizes& size) {
  std::vector<std::size_t> order(size.size());
  // The last dimension has to vary fastest in the result, so three dimensions are visited in the
  // order 2, 1, 0.
  for (std::size_t t = 0; t < order.size(); ++t) order[t] = size.size() - 1 - t;
  return reorder(data, size, order, column_major_strides(size));
}

Bytes c_order_to_column_major(const Bytes& data, const Sizes& size) {
  std::vector<std::size_t> order(size.size());
  // The result varies dimension 0 fastest; the strides describe the source, which is in C order.
  for (std::size_t t = 0; t < order.size(); ++t) order[t] = t;
  return reorder(data, size, order, c_order_strides(size));
}

}  // namespace morphop

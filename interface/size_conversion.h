// Conversion of the sizes and counts that callers pass as doubles.
#ifndef TAVMORPHOP_INTERFACE_SIZE_CONVERSION_H
#define TAVMORPHOP_INTERFACE_SIZE_CONVERSION_H

#include <cstdint>
#include <vector>

namespace tavmorphop {

// Truncates toward zero to a signed 64-bit value and keeps its low 32 bits, so
// negative values and values of 2^32 or more wrap modulo 2^32. NaN, infinities
// and magnitudes of 2^63 or more give 0.
std::uint32_t size_from_double(double value);

// Longest size vector a call accepts: 2^30 - 1 dimensions.
inline constexpr std::uint32_t kMaxSizeVectorLength = (1u << 30) - 1;

// One converted size per dimension. Throws std::length_error ("vector<T> too
// long") when the count converts to more than kMaxSizeVectorLength, before
// anything is allocated, and std::bad_alloc when memory runs out.
std::vector<std::uint32_t> size_vector_from_doubles(const double* sizes, double count);

// Rows and columns of a two-dimensional image: the first two sizes, whatever
// the dimension count says.
struct ImageExtent {
  std::uint32_t rows;
  std::uint32_t columns;
};
ImageExtent rows_and_columns(const double* in_size);

}  // namespace tavmorphop

#endif

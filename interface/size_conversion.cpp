#include "size_conversion.h"

#include <cmath>
#include <stdexcept>

namespace tavmorphop {

std::uint32_t size_from_double(double value) {
  // The range test comes first: converting NaN, an infinity or a value outside
  // the signed 64-bit range to an integer is undefined behaviour. The cast
  // itself truncates whatever the rounding mode is, and changes no setting.
  if (!(std::fabs(value) < 0x1p63)) return 0;
  const auto whole = static_cast<std::int64_t>(value);
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(whole));
}

std::vector<std::uint32_t> size_vector_from_doubles(const double* sizes, double count) {
  const std::uint32_t length = size_from_double(count);
  if (length > kMaxSizeVectorLength) throw std::length_error("vector<T> too long");
  std::vector<std::uint32_t> vector(length, 0);
  for (std::uint32_t i = 0; i < length; ++i) vector[i] = size_from_double(sizes[i]);
  return vector;
}

ImageExtent rows_and_columns(const double* in_size) {
  return {size_from_double(in_size[0]), size_from_double(in_size[1])};
}

}  // namespace tavmorphop

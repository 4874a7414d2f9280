// Brute-force dilation and erosion, straight from their definitions, for
// comparing the library against. Written independently of the library's
// kernels and neighborhood services.
#ifndef TAVMORPHOP_TESTS_REFERENCE_H
#define TAVMORPHOP_TESTS_REFERENCE_H

#include <cstdint>
#include <vector>

namespace reference {

using Bytes = std::vector<unsigned char>;
using Sizes = std::vector<std::uint32_t>;

// Number of elements of an array of these sizes (1 for no dimensions).
std::uint64_t element_count(const Sizes& size);

// Subscript offsets from the center (as below) of every true mask element,
// in mask order, over `dims` dimensions (missing ones of size 1).
using Offsets = std::vector<std::int64_t>;
std::vector<Offsets> true_offsets(const Bytes& mask, const Sizes& mask_size, std::size_t dims);

// out(p) = 1 when some true mask element q has a true input element at
// p - (q - center) inside the image. The center of a dimension of size n is
// (n - 1) / 2; missing dimensions of image or mask count as size 1.
Bytes dilate(const Bytes& in, const Sizes& in_size, const Bytes& mask, const Sizes& mask_size);

// out(p) = 1 when every true mask element q with p + (q - center) inside the
// image finds a true input element there.
Bytes erode(const Bytes& in, const Sizes& in_size, const Bytes& mask, const Sizes& mask_size);

// The same results at the given linear indices alone, in their order: for
// images too large to compute whole at every thread count and mask.
Bytes dilate_at(const Bytes& in, const Sizes& in_size, const Bytes& mask, const Sizes& mask_size,
                const std::vector<std::uint64_t>& indices);
Bytes erode_at(const Bytes& in, const Sizes& in_size, const Bytes& mask, const Sizes& mask_size,
               const std::vector<std::uint64_t>& indices);

}  // namespace reference

#endif

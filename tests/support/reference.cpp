/*
 * Computes dilation and erosion one output element at a time, testing the true mask elements
 * against the input. Each call to morph first has true_offsets turn the mask into center-relative
 * offsets, then converts every requested linear index to subscripts, shifts them and converts back
 * to read the input. The whole-image functions pass the identity as index and the others a list
 * lookup, so both kinds share one rule. Nothing is kept between calls.
 */
#include "reference.h"

#include <algorithm>

namespace reference {
namespace {

using Subscripts = Offsets;

std::uint32_t size_along(const Sizes& size, std::size_t d) {
  return d < size.size() ? size[d] : 1;
}

// Subscripts of a linear index, first dimension fastest, over `dims` dimensions.
Subscripts subscripts_of(std::uint64_t index, const Sizes& size, std::size_t dims) {
  // For size {3, 4}, index 7 gives 7 % 3 = 1, then 7 / 3 = 2, so (1, 2). What remains after the
  // last dimension is dropped, so an index past the end would wrap.
  Subscripts s(dims);
  for (std::size_t d = 0; d < dims; ++d) {
    const std::uint64_t n = size_along(size, d);
    s[d] = static_cast<std::int64_t>(index % n);
    index /= n;
  }
  return s;
}

// Linear index of subscripts, or -1 when they fall outside the array.
std::int64_t index_of(const Subscripts& s, const Sizes& size) {
  std::int64_t index = 0;
  std::int64_t stride = 1;
  for (std::size_t d = 0; d < s.size(); ++d) {
    const std::int64_t n = size_along(size, d);
    // Checked per dimension, since in a 3x4 array (3, 0) would otherwise alias (0, 1) at index 3.
    if (s[d] < 0 || s[d] >= n) return -1;
    index += s[d] * stride;
    stride *= n;
  }
  return index;
}

// The result at elements index(0), ..., index(count - 1), in order.
template <bool kDilate, typename Index>
Bytes morph(const Bytes& in, const Sizes& in_size, const Bytes& mask, const Sizes& mask_size,
            std::uint64_t count, Index index) {
  const std::size_t dims = std::max(in_size.size(), mask_size.size());
  const std::vector<Subscripts> offsets = true_offsets(mask, mask_size, dims);
  Bytes out(count);
  for (std::uint64_t k = 0; k < count; ++k) {
    const Subscripts p = subscripts_of(index(k), in_size, dims);
    // With no true mask element this start value stands: 0 everywhere for dilation, 1 for erosion.
    bool result = !kDilate;
    for (const Subscripts& q : offsets) {
      Subscripts at = p;
      // Dilation reads the mirrored position: for offset (0, 1), column 2 looks at column 1, while
      // erosion looks at column 3.
      for (std::size_t d = 0; d < dims; ++d) at[d] += kDilate ? -q[d] : q[d];
      const std::int64_t i = index_of(at, in_size);
      if (i < 0) continue;  // outside: false for dilation, true for erosion
      if (kDilate && in[i] != 0) result = true;
      if (!kDilate && in[i] == 0) result = false;
    }
    out[k] = result ? 1 : 0;
  }
  return out;
}

std::uint64_t itself(std::uint64_t k) {
  return k;
}

}  // namespace

std::vector<Offsets> true_offsets(const Bytes& mask, const Sizes& mask_size, std::size_t dims) {
  std::vector<Offsets> offsets;
  for (std::uint64_t j = 0; j < element_count(mask_size); ++j) {
    if (mask[j] == 0) continue;
    Offsets q = subscripts_of(j, mask_size, dims);
    // Signed arithmetic, as offsets may be negative: size 4 has center 1 and offsets -1 to 2.
    for (std::size_t d = 0; d < dims; ++d) q[d] -= (std::int64_t{size_along(mask_size, d)} - 1) / 2;
    offsets.push_back(q);
  }
  return offsets;
}

std::uint64_t element_count(const Sizes& size) {
  std::uint64_t count = 1;
  for (const std::uint32_t n : size) count *= n;
  return count;
}

Bytes dilate(const Bytes& in, const Sizes& in_size, const Bytes& mask, const Sizes& mask_size) {
  return morph<true>(in, in_size, mask, mask_size, element_count(in_size), itself);
}

Bytes erode(const Bytes& in, const Sizes& in_size, const Bytes& mask, const Sizes& mask_size) {
  return morph<false>(in, in_size, mask, mask_size, element_count(in_size), itself);
}

Bytes dilate_at(const Bytes& in, const Sizes& in_size, const Bytes& mask, const Sizes& mask_size,
                const std::vector<std::uint64_t>& indices) {
  return morph<true>(in, in_size, mask, mask_size, indices.size(),
                     [&](std::uint64_t k) { return indices[k]; });
}

Bytes erode_at(const Bytes& in, const Sizes& in_size, const Bytes& mask, const Sizes& mask_size,
               const std::vector<std::uint64_t>& indices) {
  return morph<false>(in, in_size, mask, mask_size, indices.size(),
                      [&](std::uint64_t k) { return indices[k]; });
}

}  // namespace reference

#include "tavnhood/neighborhood_description.h"

#include <algorithm>

NeighborhoodDescription::NeighborhoodDescription(const unsigned char* mask, unsigned int num_dims,
                                                 const unsigned int* sizes, CenterType /*center*/)
    : num_dims_(num_dims) {
  std::uint64_t count = 1;
  for (unsigned int d = 0; d < num_dims; ++d) count *= sizes[d];
  // Subscripts advance incrementally, first dimension fastest, so no division
  // per element.
  std::vector<std::uint32_t> subscript(num_dims, 0);
  std::vector<std::int32_t> center(num_dims);
  for (unsigned int d = 0; d < num_dims; ++d)
    center[d] = static_cast<std::int32_t>((sizes[d] - (sizes[d] != 0 ? 1u : 0u)) / 2);
  for (std::uint64_t j = 0; j < count; ++j) {
    if (mask[j] != 0) {
      ++num_true_;
      for (unsigned int d = 0; d < num_dims; ++d)
        subscript_offsets_.push_back(static_cast<std::int32_t>(subscript[d] - center[d]));
    }
    for (unsigned int d = 0; d < num_dims; ++d) {
      if (++subscript[d] < sizes[d]) break;
      subscript[d] = 0;
    }
  }
}

std::vector<std::int32_t> NeighborhoodDescription::getMinSubscriptOffsets() const {
  std::vector<std::int32_t> bounds(num_dims_, 0);
  for (unsigned int d = 0; d < num_dims_; ++d)
    for (std::size_t k = 0; k < num_true_; ++k)
      bounds[d] = k == 0 ? getSubscriptOffset(k, d) : std::min(bounds[d], getSubscriptOffset(k, d));
  return bounds;
}

std::vector<std::int32_t> NeighborhoodDescription::getMaxSubscriptOffsets() const {
  std::vector<std::int32_t> bounds(num_dims_, 0);
  for (unsigned int d = 0; d < num_dims_; ++d)
    for (std::size_t k = 0; k < num_true_; ++k)
      bounds[d] = k == 0 ? getSubscriptOffset(k, d) : std::max(bounds[d], getSubscriptOffset(k, d));
  return bounds;
}

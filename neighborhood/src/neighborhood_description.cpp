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

namespace {

// Per dimension, the offset that `pick` prefers over all true elements; 0 when
// there is none.
template <typename Pick>
std::vector<std::int32_t> subscript_bounds(const NeighborhoodDescription& description, Pick pick) {
  std::vector<std::int32_t> bounds(description.getNumDims(), 0);
  for (unsigned int d = 0; d < description.getNumDims(); ++d)
    for (std::size_t k = 0; k < description.getNumTrueElements(); ++k)
      bounds[d] = k == 0 ? description.getSubscriptOffset(k, d)
                         : pick(bounds[d], description.getSubscriptOffset(k, d));
  return bounds;
}

}  // namespace

std::vector<std::int32_t> NeighborhoodDescription::getMinSubscriptOffsets() const {
  return subscript_bounds(*this, [](std::int32_t a, std::int32_t b) { return std::min(a, b); });
}

std::vector<std::int32_t> NeighborhoodDescription::getMaxSubscriptOffsets() const {
  return subscript_bounds(*this, [](std::int32_t a, std::int32_t b) { return std::max(a, b); });
}

NeighborhoodDescription NeighborhoodDescription::getReflection() const {
  NeighborhoodDescription reflection;
  reflection.num_dims_ = num_dims_;
  reflection.num_true_ = num_true_;
  reflection.subscript_offsets_.reserve(subscript_offsets_.size());
  // Last element first: negating reverses the mask's order, and reading it
  // backwards restores it, so the reflection lists its elements in its own
  // column-major order, as a mask given that way would.
  for (std::size_t k = num_true_; k-- > 0;)
    for (unsigned int d = 0; d < num_dims_; ++d)
      reflection.subscript_offsets_.push_back(-getSubscriptOffset(k, d));
  return reflection;
}

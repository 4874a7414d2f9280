#include "tavnhood/neighborhood_processor.h"

#include <algorithm>

#include "tavnhood/linear_traversal_neighborhood_processor.h"

NeighborhoodProcessor::NeighborhoodProcessor(NeighborhoodDescription description,
                                             const unsigned int* image_size,
                                             unsigned int num_image_dims)
    : num_dims_(std::max(num_image_dims, description.getNumDims())),
      image_size_(num_dims_, 1),
      reach_below_(num_dims_, 0),
      reach_above_(num_dims_, 0),
      subscripts_(num_dims_, 0) {
  std::copy(image_size, image_size + num_image_dims, image_size_.begin());
  const unsigned int mask_dims = description.getNumDims();
  auto offset_along = [&](std::size_t k, unsigned int d) -> std::int64_t {
    return d < mask_dims ? description.getSubscriptOffset(k, d) : 0;
  };
  for (std::size_t k = 0; k < description.getNumTrueElements(); ++k) {
    bool can_be_inside = true;
    for (unsigned int d = 0; d < num_dims_ && can_be_inside; ++d) {
      const std::int64_t offset = offset_along(k, d);
      can_be_inside = (offset < 0 ? -offset : offset) < image_size_[d];
    }
    if (!can_be_inside) continue;
    // Linear offsets are formed modulo 2^32, as the indices they are added to.
    std::uint32_t linear = 0;
    std::uint32_t stride = 1;
    for (unsigned int d = 0; d < num_dims_; ++d) {
      const std::int64_t offset = offset_along(k, d);
      subscript_offsets_.push_back(static_cast<std::int32_t>(offset));
      linear += static_cast<std::uint32_t>(offset) * stride;
      stride *= image_size_[d];
      reach_below_[d] = std::max(reach_below_[d], -offset);
      reach_above_[d] = std::max(reach_above_[d], offset);
    }
    linear_offsets_.push_back(static_cast<std::int32_t>(linear));
    ++num_neighbors_;
  }
  current_.resize(num_neighbors_);
}

NeighborhoodProcessor::NeighborhoodProcessor(const NeighborhoodProcessor& other) = default;
NeighborhoodProcessor::~NeighborhoodProcessor() = default;

void NeighborhoodProcessor::setLocation(std::uint32_t location) {
  location_ = location;
  std::uint32_t rest = location;
  for (unsigned int d = 0; d < num_dims_; ++d) {
    const std::uint32_t size = image_size_[d];
    const bool last = d + 1 == num_dims_;
    subscripts_[d] = last || size == 0 ? rest : rest % size;
    rest = last || size == 0 ? 0 : rest / size;
  }
  computeNeighbors();
}

void NeighborhoodProcessor::computeNeighbors() {
  bool clear_of_edges = true;
  for (unsigned int d = 0; d < num_dims_ && clear_of_edges; ++d) {
    const std::int64_t s = subscripts_[d];
    clear_of_edges = s >= reach_below_[d] && s + reach_above_[d] < image_size_[d];
  }
  if (clear_of_edges) {
    for (std::uint32_t k = 0; k < num_neighbors_; ++k)
      current_[k] = location_ + static_cast<std::uint32_t>(linear_offsets_[k]);
    num_current_ = num_neighbors_;
    return;
  }
  num_current_ = 0;
  const std::int32_t* offsets = subscript_offsets_.data();
  for (std::uint32_t k = 0; k < num_neighbors_; ++k, offsets += num_dims_) {
    bool inside = true;
    for (unsigned int d = 0; d < num_dims_ && inside; ++d) {
      const std::int64_t s = std::int64_t{subscripts_[d]} + offsets[d];
      inside = s >= 0 && s < image_size_[d];
    }
    if (inside)
      current_[num_current_++] = location_ + static_cast<std::uint32_t>(linear_offsets_[k]);
  }
}

void NeighborhoodProcessor::advanceLocation() {
  ++location_;
  for (unsigned int d = 0; d < num_dims_; ++d) {
    if (++subscripts_[d] < image_size_[d] || d + 1 == num_dims_) break;
    subscripts_[d] = 0;
  }
}

LinearTraversalNeighborhoodProcessor::~LinearTraversalNeighborhoodProcessor() = default;

void LinearTraversalNeighborhoodProcessor::nextLocation() {
  advanceLocation();
}

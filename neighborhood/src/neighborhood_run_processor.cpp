#include "tavnhood/neighborhood_run_processor.h"

#include <algorithm>

#include "subscripts.h"

NeighborhoodRunProcessor::NeighborhoodRunProcessor(const NeighborhoodDescription& description,
                                                   const unsigned int* image_size,
                                                   unsigned int num_image_dims,
                                                   NeighborhoodSide side)
    : num_dims_(std::max(num_image_dims, description.getNumDims())),
      image_size_(num_dims_, 1),
      subscripts_(num_dims_, 0),
      low_(num_dims_),
      high_(num_dims_) {
  std::copy(image_size, image_size + num_image_dims, image_size_.begin());
  const unsigned int mask_dims = description.getNumDims();
  const std::int64_t sign = side == NeighborhoodSide::kNeighbors ? 1 : -1;
  for (std::size_t k = 0; k < description.getNumTrueElements(); ++k) {
    std::uint32_t linear = 0;
    std::uint32_t stride = 1;
    for (unsigned int d = 0; d < num_dims_; ++d) {
      const std::int64_t offset = d < mask_dims ? sign * description.getSubscriptOffset(k, d) : 0;
      subscript_offsets_.push_back(static_cast<std::int32_t>(offset));
      linear += static_cast<std::uint32_t>(offset) * stride;
      stride *= image_size_[d];
    }
    linear_offsets_.push_back(static_cast<std::int32_t>(linear));
  }
  clipped_.reserve(linear_offsets_.size());
}

void NeighborhoodRunProcessor::setRun(std::uint32_t location, std::uint32_t length,
                                      unsigned int dim) {
  tavnhood_detail::subscripts_of(location, image_size_.data(), image_size_.size(),
                                 subscripts_.data());
  // A neighbor lies inside along dimension d when its offset is in
  // [low_[d], high_[d]); along `dim` that bounds offset + p instead, which
  // clips the run. Every other dimension only admits or drops the neighbor.
  for (unsigned int d = 0; d < num_dims_; ++d) {
    low_[d] = -std::int64_t{subscripts_[d]};
    high_[d] = std::int64_t{image_size_[d]} - subscripts_[d];
  }
  const std::int64_t low = low_[dim];
  const std::int64_t high = high_[dim];
  low_[dim] = INT64_MIN;
  high_[dim] = INT64_MAX;
  clipped_.clear();
  const std::int32_t* offsets = subscript_offsets_.data();
  for (std::size_t k = 0; k < linear_offsets_.size(); ++k, offsets += num_dims_) {
    bool inside = true;
    for (unsigned int d = 0; d < num_dims_; ++d)
      inside &= offsets[d] >= low_[d] && offsets[d] < high_[d];
    const std::int64_t first = std::max<std::int64_t>(0, low - offsets[dim]);
    const std::int64_t end = std::min<std::int64_t>(length, high - offsets[dim]);
    if (inside && first < end)
      clipped_.push_back({linear_offsets_[k], static_cast<std::uint32_t>(first),
                          static_cast<std::uint32_t>(end), offsets});
  }
}

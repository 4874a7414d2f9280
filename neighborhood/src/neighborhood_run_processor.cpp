#include "tavnhood/neighborhood_run_processor.h"

#include <algorithm>

#include "subscripts.h"

NeighborhoodRunProcessor::NeighborhoodRunProcessor(const NeighborhoodDescription& description,
                                                   const unsigned int* image_size,
                                                   unsigned int num_image_dims,
                                                   NeighborhoodSide side)
    : num_dims_(std::max(num_image_dims, description.getNumDims())),
      image_size_(num_dims_, 1),
      subscripts_(num_dims_, 0) {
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
  clipped_.clear();
  const std::int32_t* offsets = subscript_offsets_.data();
  for (std::size_t k = 0; k < linear_offsets_.size(); ++k, offsets += num_dims_) {
    std::int64_t first = 0;
    std::int64_t end = length;
    for (unsigned int d = 0; d < num_dims_ && first < end; ++d) {
      // Positions p of the run at which subscripts_[d] + offset (+ p along
      // dim) lies in [0, size).
      const std::int64_t at = std::int64_t{subscripts_[d]} + offsets[d];
      const std::int64_t size = image_size_[d];
      if (d == dim) {
        first = std::max(first, -at);
        end = std::min(end, size - at);
      } else if (at < 0 || at >= size) {
        end = first;
      }
    }
    if (first < end)
      clipped_.push_back({linear_offsets_[k], static_cast<std::uint32_t>(first),
                          static_cast<std::uint32_t>(end), offsets});
  }
}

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
  clipped_.resize(linear_offsets_.size());
}

namespace {

// The neighbors of a run inside the image, written to `out` in order: their
// count. kDims is the number of dimensions when known at compile time (the
// two of an image), 0 for `dims` at run time.
template <unsigned int kDims>
std::size_t clip(const std::int32_t* offsets, const std::int32_t* linear_offsets, std::size_t count,
                 unsigned int dims, const std::int64_t* low, const std::int64_t* high,
                 unsigned int dim, std::int64_t run_low, std::int64_t run_high,
                 std::uint32_t length, NeighborhoodRunProcessor::ClippedNeighbor* out) {
  if constexpr (kDims != 0) dims = kDims;
  std::size_t inside_count = 0;
  for (std::size_t k = 0; k < count; ++k, offsets += dims) {
    bool inside = true;
    for (unsigned int d = 0; d < dims; ++d) inside &= offsets[d] >= low[d] && offsets[d] < high[d];
    const std::int64_t first = std::max<std::int64_t>(0, run_low - offsets[dim]);
    const std::int64_t end = std::min<std::int64_t>(length, run_high - offsets[dim]);
    out[inside_count] = {linear_offsets[k], static_cast<std::uint32_t>(first),
                         static_cast<std::uint32_t>(end), offsets};
    inside_count += inside && first < end;
  }
  return inside_count;
}

}  // namespace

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
  const std::int64_t run_low = low_[dim];
  const std::int64_t run_high = high_[dim];
  low_[dim] = INT64_MIN;
  high_[dim] = INT64_MAX;
  // Every neighbor is written, and the count moves past those inside: no
  // branch per neighbor.
  const auto clip_dims = num_dims_ == 2 ? clip<2> : clip<0>;
  clipped_count_ = clip_dims(subscript_offsets_.data(), linear_offsets_.data(),
                             linear_offsets_.size(), num_dims_, low_.data(), high_.data(), dim,
                             run_low, run_high, length, clipped_.data());
}

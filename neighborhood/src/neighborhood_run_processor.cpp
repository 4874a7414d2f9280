#include "tavnhood/neighborhood_run_processor.h"

#include <algorithm>
#include <numeric>

#include "reaching_elements.h"
#include "subscripts.h"

namespace {

// Sorts `items` stably by key(item), an offset, counting the items per key;
// `sorted` and `starts` are scratch. Items sorted already are left as they
// are without a pass: most passes find them so (see below).
template <typename Key>
void stable_sort_by(std::vector<std::uint32_t>& items, Key&& key,
                    std::vector<std::uint32_t>& sorted, std::vector<std::size_t>& starts) {
  const auto by_key = [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); };
  if (std::is_sorted(items.begin(), items.end(), by_key)) return;
  const auto [low, high] = std::minmax_element(items.begin(), items.end(), by_key);
  const std::int64_t least = key(*low);
  starts.assign(static_cast<std::size_t>(key(*high) - least) + 2, 0);
  for (const std::uint32_t item : items) ++starts[static_cast<std::size_t>(key(item) - least) + 1];
  for (std::size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
  sorted.resize(items.size());
  for (const std::uint32_t item : items)
    sorted[starts[static_cast<std::size_t>(key(item) - least)]++] = item;
  items.swap(sorted);
}

}  // namespace

NeighborhoodRunProcessor::NeighborhoodRunProcessor(const NeighborhoodDescription& description,
                                                   const unsigned int* image_size,
                                                   unsigned int num_image_dims,
                                                   NeighborhoodSide side)
    : num_dims_(std::max(num_image_dims, description.getNumDims())),
      image_size_(num_dims_, 1),
      order_(num_dims_),
      lines_(num_dims_),
      subscripts_(num_dims_, 0) {
  std::copy(image_size, image_size + num_image_dims, image_size_.begin());
  const unsigned int mask_dims = description.getNumDims();
  const std::int64_t sign = side == NeighborhoodSide::kNeighbors ? 1 : -1;
  const NeighborhoodDescription::TrueElements elements =
      tavnhood_detail::elements_reaching(description, image_size, num_image_dims);
  const std::size_t count = elements.count;
  subscript_offsets_.reserve(count * num_dims_);
  linear_offsets_.reserve(count);
  for (std::size_t k = 0; k < count; ++k) {
    std::uint32_t linear = 0;
    std::uint32_t stride = 1;
    for (unsigned int d = 0; d < num_dims_; ++d) {
      const std::int64_t offset = d < mask_dims ? sign * elements.at(k, d) : 0;
      subscript_offsets_.push_back(static_cast<std::int32_t>(offset));
      linear += static_cast<std::uint32_t>(offset) * stride;
      stride *= image_size_[d];
    }
    linear_offsets_.push_back(static_cast<std::int32_t>(linear));
  }
  // Through locals, which the stores into the vectors below cannot change.
  const std::int32_t* const offsets = subscript_offsets_.data();
  const unsigned int dims = num_dims_;
  const auto offset = [offsets, dims](std::uint32_t k, unsigned int d) {
    return offsets[std::size_t{k} * dims + d];
  };
  std::size_t most_lines = 0;
  std::vector<std::uint32_t> sorted;
  std::vector<std::size_t> starts;
  for (unsigned int dim = 0; dim < dims; ++dim) {
    // Whether k and j lie on one line along dim: the same offsets elsewhere.
    const auto same_line = [&](std::uint32_t k, std::uint32_t j) {
      for (unsigned int d = 0; d < dims; ++d)
        if (d != dim && offset(k, d) != offset(j, d)) return false;
      return true;
    };
    // Sorted by the offsets along dim, then stably along each other
    // dimension in turn: the neighbors of a line end up together, in order
    // along it. Counting passes, linear in the neighbors and the mask's
    // extent: a comparison sort of the 225 neighbors of a 15-by-15 square
    // took a quarter of its border pass on 1024 by 1024. The mask's order
    // (reversed for the reflection, whose offsets descend in it) is sorted
    // along the last dimension and within it along the ones before: lines
    // along the first dimension need no pass, and along the second of two
    // a single one (the pass along the second finds the order sorted).
    std::vector<std::uint32_t>& order = order_[dim];
    order.resize(count);
    std::iota(order.begin(), order.end(), 0u);
    if (side == NeighborhoodSide::kReflection) std::reverse(order.begin(), order.end());
    // The order the passes give: by the other dimensions, the last one
    // first, then along dim.
    const auto before = [&](std::uint32_t k, std::uint32_t j) {
      for (unsigned int d = dims; d-- > 0;)
        if (d != dim && offset(k, d) != offset(j, d)) return offset(k, d) < offset(j, d);
      return offset(k, dim) < offset(j, dim);
    };
    if (!std::is_sorted(order.begin(), order.end(), before)) {
      stable_sort_by(
          order, [&](std::uint32_t k) { return offset(k, dim); }, sorted, starts);
      for (unsigned int d = 0; d < dims; ++d)
        if (d != dim)
          stable_sort_by(
              order, [&](std::uint32_t k) { return offset(k, d); }, sorted, starts);
    }
    std::vector<Line>& lines = lines_[dim];
    for (std::uint32_t i = 0; i < count; ++i) {
      const bool continues = i > 0 && same_line(order[i - 1], order[i]) &&
                             offset(order[i - 1], dim) + 1 == offset(order[i], dim);
      if (continues)
        ++lines.back().count;
      else
        lines.push_back({i, 1});
    }
    most_lines = std::max(most_lines, lines.size());
  }
  clipped_.resize(most_lines);
}

void NeighborhoodRunProcessor::setRun(std::uint32_t location, std::uint32_t length,
                                      unsigned int dim) {
  tavnhood_detail::subscripts_of(location, image_size_.data(), image_size_.size(),
                                 subscripts_.data());
  // Along dimension d a neighbor lies inside when its offset is in
  // [-subscript, size - subscript). Along `dim` that bounds offset + p
  // instead, for p the position in the run: offset s is inside at p in
  // [low - s, high - s) within [0, length), which is not empty for s in
  // (low - length, high).
  const std::int64_t low = -std::int64_t{subscripts_[dim]};
  const std::int64_t high = std::int64_t{image_size_[dim]} - subscripts_[dim];
  const auto clipped_neighbor = [&](std::uint32_t k) {
    const std::int32_t* offsets = subscript_offsets_.data() + std::size_t{k} * num_dims_;
    const std::int64_t s = offsets[dim];
    return ClippedNeighbor{
        linear_offsets_[k], static_cast<std::uint32_t>(std::max<std::int64_t>(0, low - s)),
        static_cast<std::uint32_t>(std::min<std::int64_t>(length, high - s)), offsets};
  };
  const std::vector<std::uint32_t>& order = order_[dim];
  clipped_count_ = 0;
  for (const Line& line : lines_[dim]) {
    const std::int32_t* offsets =
        subscript_offsets_.data() + std::size_t{order[line.first]} * num_dims_;
    bool inside = true;
    for (unsigned int d = 0; d < num_dims_ && inside; ++d) {
      if (d == dim) continue;
      const std::int64_t at = std::int64_t{subscripts_[d]} + offsets[d];
      inside = at >= 0 && at < image_size_[d];
    }
    if (!inside) continue;
    const std::int64_t first_offset = offsets[dim];
    const std::int64_t lowest = std::max(first_offset, low - length + 1);
    const std::int64_t highest = std::min(first_offset + line.count - 1, high - 1);
    if (lowest > highest) continue;
    const auto member = [&](std::int64_t s) {
      return order[line.first + static_cast<std::uint32_t>(s - first_offset)];
    };
    clipped_[clipped_count_++] = {clipped_neighbor(member(lowest)),
                                  clipped_neighbor(member(highest)),
                                  static_cast<std::uint32_t>(highest - lowest + 1)};
  }
}

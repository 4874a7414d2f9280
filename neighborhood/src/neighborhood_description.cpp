#include "tavnhood/neighborhood_description.h"

#include <algorithm>
#include <cstring>

namespace {

// Index of the first nonzero byte of [p, p + n), or n when there is none.
// Eight bytes at a time: a mask of hundreds of millions of false bytes is
// scanned at memory speed.
std::size_t first_nonzero(const unsigned char* p, std::size_t n) {
  std::size_t i = 0;
  for (std::uint64_t word = 0; i + sizeof word <= n; i += sizeof word) {
    std::memcpy(&word, p + i, sizeof word);
    if (word != 0) break;
  }
  while (i < n && p[i] == 0) ++i;
  return i;
}

// Index of the last nonzero byte of [p, p + n), or n when there is none.
std::size_t last_nonzero(const unsigned char* p, std::size_t n) {
  std::size_t end = n;
  for (std::uint64_t word = 0; end >= sizeof word; end -= sizeof word) {
    std::memcpy(&word, p + end - sizeof word, sizeof word);
    if (word != 0) break;
  }
  while (end > 0 && p[end - 1] == 0) --end;
  return end == 0 ? n : end - 1;
}

// The first dimension longer than 1, along which the lines of a box run, or
// the dimension count.
std::size_t line_dim_of(const std::vector<std::uint32_t>& sizes) {
  std::size_t d = 0;
  while (d < sizes.size() && sizes[d] == 1) ++d;
  return d;
}

// A box of mask subscripts, [first[d], last[d]] along each dimension d, cut
// into lines along the mask's first dimension longer than 1. The dimensions
// before it have size 1, so a line's bytes are contiguous.
struct MaskBox {
  std::vector<std::int64_t> first;
  std::vector<std::int64_t> last;
};

// Calls visit(subscripts, line, length) for every line of `box`, in mask
// order; `subscripts` holds the line's first element's.
template <typename Visit>
void for_each_line(const unsigned char* mask, const std::vector<std::uint32_t>& sizes,
                   const MaskBox& box, Visit&& visit) {
  const std::size_t dims = sizes.size();
  for (std::size_t d = 0; d < dims; ++d)
    if (box.first[d] > box.last[d]) return;
  const std::size_t line_dim = line_dim_of(sizes);
  const std::size_t length =
      line_dim < dims ? static_cast<std::size_t>(box.last[line_dim] - box.first[line_dim] + 1) : 1;
  std::vector<std::uint64_t> stride(dims, 1);
  for (std::size_t d = 1; d < dims; ++d) stride[d] = stride[d - 1] * sizes[d - 1];
  std::vector<std::int64_t> subscripts = box.first;
  for (;;) {
    std::uint64_t start = 0;
    for (std::size_t d = 0; d < dims; ++d)
      start += static_cast<std::uint64_t>(subscripts[d]) * stride[d];
    visit(subscripts, mask + start, length);
    std::size_t d = line_dim + 1;
    for (; d < dims; ++d) {
      if (++subscripts[d] <= box.last[d]) break;
      subscripts[d] = box.first[d];
    }
    if (d >= dims) return;
  }
}

}  // namespace

NeighborhoodDescription::NeighborhoodDescription(const unsigned char* mask, unsigned int num_dims,
                                                 const unsigned int* sizes, CenterType /*center*/)
    : mask_(mask),
      num_dims_(num_dims),
      sizes_(sizes, sizes + num_dims),
      center_(num_dims),
      min_offsets_(num_dims, 0),
      max_offsets_(num_dims, 0) {
  MaskBox whole{std::vector<std::int64_t>(num_dims, 0), std::vector<std::int64_t>(num_dims)};
  for (unsigned int d = 0; d < num_dims; ++d) {
    center_[d] = (std::int64_t{sizes[d]} - (sizes[d] != 0 ? 1 : 0)) / 2;
    whole.last[d] = std::int64_t{sizes[d]} - 1;
  }
  // The bounds from each line's first and last true element alone, so that
  // the scan skips the false bytes in words and the true ones between.
  const std::size_t line_dim = line_dim_of(sizes_);
  bool any = false;
  for_each_line(mask, sizes_, whole,
                [&](const std::vector<std::int64_t>& subscripts, const unsigned char* line,
                    std::size_t length) {
                  const std::size_t first = first_nonzero(line, length);
                  if (first == length) return;
                  const std::size_t last = last_nonzero(line, length);
                  for (std::size_t d = 0; d < num_dims; ++d) {
                    const bool along = d == line_dim;
                    const auto low = static_cast<std::int32_t>(
                        subscripts[d] + (along ? std::int64_t(first) : 0) - center_[d]);
                    const auto high = static_cast<std::int32_t>(
                        subscripts[d] + (along ? std::int64_t(last) : 0) - center_[d]);
                    min_offsets_[d] = any ? std::min(min_offsets_[d], low) : low;
                    max_offsets_[d] = any ? std::max(max_offsets_[d], high) : high;
                  }
                  any = true;
                });
}

NeighborhoodDescription NeighborhoodDescription::getReflection() const {
  NeighborhoodDescription reflection(*this);
  reflection.reflected_ = !reflected_;
  for (unsigned int d = 0; d < num_dims_; ++d) {
    reflection.min_offsets_[d] = -max_offsets_[d];
    reflection.max_offsets_[d] = -min_offsets_[d];
  }
  return reflection;
}

NeighborhoodDescription::TrueElements NeighborhoodDescription::getTrueElementsWithin(
    const std::uint32_t* limits) const {
  // Offsets and their negations lie within symmetric limits alike, so the
  // reflection reads the same part of the mask.
  MaskBox box{std::vector<std::int64_t>(num_dims_), std::vector<std::int64_t>(num_dims_)};
  for (unsigned int d = 0; d < num_dims_; ++d) {
    box.first[d] = std::max<std::int64_t>(0, center_[d] - limits[d]);
    box.last[d] = std::min<std::int64_t>(std::int64_t{sizes_[d]} - 1, center_[d] + limits[d]);
  }
  const std::size_t line_dim = line_dim_of(sizes_);
  TrueElements elements{num_dims_, 0, {}};
  for_each_line(mask_, sizes_, box,
                [&](const std::vector<std::int64_t>& subscripts, const unsigned char* line,
                    std::size_t length) {
                  for (std::size_t i = first_nonzero(line, length); i < length;
                       i += 1 + first_nonzero(line + i + 1, length - i - 1)) {
                    ++elements.count;
                    for (std::size_t d = 0; d < num_dims_; ++d)
                      elements.offsets.push_back(static_cast<std::int32_t>(
                          subscripts[d] + (d == line_dim ? std::int64_t(i) : 0) - center_[d]));
                  }
                });
  if (!reflected_) return elements;
  // Last element first: negating reverses the mask's order, and reading it
  // backwards restores it, so the reflection lists its elements in its own
  // column-major order, as a mask given that way would.
  TrueElements reflected{num_dims_, elements.count, {}};
  reflected.offsets.reserve(elements.offsets.size());
  for (std::size_t k = elements.count; k-- > 0;)
    for (unsigned int d = 0; d < num_dims_; ++d) reflected.offsets.push_back(-elements.at(k, d));
  return reflected;
}

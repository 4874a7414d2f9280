/*
 * Runs one dilation or erosion through a library function chosen by the shapes, then corrects the
 * elements near the image's edges if the caller wants the outside to count differently. The
 * correction needs no second pass over the image: the extreme offsets of the structure's true
 * elements give a box in which every neighbor lies inside the image, and all elements beyond that
 * box get one constant. It must follow the library call, because it overwrites part of that call's
 * output.
 */
#include "morphology_call.h"

#include <algorithm>
#include <cstring>

#include "tavmorphop_binary_tbb.h"

namespace tavmorphop_python {
namespace {

// An empty shape counts as one element; a size of 0 makes the count 0.
std::size_t element_count(const Shape& shape) {
  std::size_t count = 1;
  for (std::size_t size : shape) count *= size;
  return count;
}

// The shape is tested first, so that nine bytes are known to exist before they are read. Any
// nonzero byte counts as true.
bool is_ones33(const MorphologyCall& call) {
  if (call.structure_shape != Shape{3, 3}) return false;
  return std::all_of(call.structure, call.structure + 9, [](unsigned char v) { return v != 0; });
}

tavmorphop_binary_tbb_function pick_export(const MorphologyCall& call) {
  const bool dilate = call.operation == Operation::kDilate;
  if (call.image_shape.size() == 2 && call.structure_shape.size() <= 2) {
    if (is_ones33(call)) return dilate ? dilate_binary_ones33_tbb : erode_binary_ones33_tbb;
    return dilate ? dilate_binary_twod_tbb : erode_binary_twod_tbb;
  }
  return dilate ? dilate_binary_tbb : erode_binary_tbb;
}

// Per dimension, the smallest and largest offset of a true structure element from the center.
struct OffsetBounds {
  std::vector<std::ptrdiff_t> min, max;
  bool any_true = false;
};

// Visits the structure in storage order while index tracks the subscripts. A dimension of size 4
// has its center at 1, so its offsets run from -1 to 2.
OffsetBounds offset_bounds(const MorphologyCall& call) {
  const std::size_t dims = call.structure_shape.size();
  OffsetBounds bounds{std::vector<std::ptrdiff_t>(dims), std::vector<std::ptrdiff_t>(dims)};
  std::vector<std::size_t> index(dims, 0);
  const std::size_t count = element_count(call.structure_shape);
  for (std::size_t k = 0; k < count; ++k) {
    if (call.structure[k]) {
      for (std::size_t d = 0; d < dims; ++d) {
        const auto offset = static_cast<std::ptrdiff_t>(index[d]) -
                            static_cast<std::ptrdiff_t>((call.structure_shape[d] - 1) / 2);
        // The first true element sets both bounds; starting from the initial zeros would give
        // offsets 1 to 2 a minimum of 0.
        bounds.min[d] = bounds.any_true ? std::min(bounds.min[d], offset) : offset;
        bounds.max[d] = bounds.any_true ? std::max(bounds.max[d], offset) : offset;
      }
      bounds.any_true = true;
    }
    // Advances index like an odometer: a dimension that reaches its size returns to 0 and carries
    // into the next one.
    for (std::size_t d = 0; d < dims && ++index[d] == call.structure_shape[d]; ++d) index[d] = 0;
  }
  return bounds;
}

// Writes value into every element whose coordinate in some dimension d lies outside
// [first[d], last[d]): for each dimension, two runs of whole lower-dimensional slabs.
void fill_outside_box(const MorphologyCall& call, const std::vector<std::ptrdiff_t>& first,
                      const std::vector<std::ptrdiff_t>& last, unsigned char value) {
  const Shape& shape = call.image_shape;
  std::size_t slab = 1;  // elements per step of dimension d
  for (std::size_t d = 0; d < shape.size(); ++d) {
    const auto size = static_cast<std::ptrdiff_t>(shape[d]);
    // Clamping covers structures larger than the image: with size 3, first 5 and last -2, low and
    // high both become 3 and the whole extent is filled once.
    const auto low = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(first[d], 0, size));
    const auto high = static_cast<std::size_t>(
        std::clamp<std::ptrdiff_t>(last[d], static_cast<std::ptrdiff_t>(low), size));
    const std::size_t block = slab * shape[d];
    // block is not 0 here, because run returns early for an empty image.
    const std::size_t blocks = element_count(call.image_shape) / block;
    for (std::size_t b = 0; b < blocks; ++b) {
      unsigned char* start = call.out + b * block;
      std::memset(start, value, low * slab);
      std::memset(start + high * slab, value, (shape[d] - high) * slab);
    }
    slab = block;
  }
}

// Erosion that counts the outside as false clears every element with a neighbor outside; dilation
// that counts it as true sets every element that is a neighbor of some outside element.
void apply_outside_value(const MorphologyCall& call) {
  const bool library_outside = call.operation == Operation::kErode;
  if (call.outside_value == library_outside) return;
  const OffsetBounds bounds = offset_bounds(call);
  // Without a true element no neighbor can lie outside, and the bounds hold no real offsets.
  if (!bounds.any_true) return;
  const std::size_t dims = call.image_shape.size();
  std::vector<std::ptrdiff_t> first(dims), last(dims);
  for (std::size_t d = 0; d < dims; ++d) {
    const auto size = static_cast<std::ptrdiff_t>(call.image_shape[d]);
    // Erosion reads x + offset and dilation x - offset, so the bounds swap roles. For size 10 and
    // offsets -1 to 2, erosion keeps [1, 8) and dilation keeps [2, 9).
    if (call.operation == Operation::kErode) {
      first[d] = -bounds.min[d];
      last[d] = size - bounds.max[d];
    } else {
      first[d] = bounds.max[d];
      last[d] = size + bounds.min[d];
    }
  }
  fill_outside_box(call, first, last, call.outside_value ? 1 : 0);
}

std::vector<double> as_doubles(const Shape& shape) {
  return {shape.begin(), shape.end()};
}

}  // namespace

void run(const MorphologyCall& call) {
  if (element_count(call.image_shape) == 0) return;
  const std::vector<double> image_size = as_doubles(call.image_shape);
  const std::vector<double> structure_size = as_doubles(call.structure_shape);
  pick_export(call)(call.image, image_size.data(), static_cast<double>(image_size.size()),
                    call.structure, structure_size.data(),
                    static_cast<double>(structure_size.size()), call.out);
  apply_outside_value(call);
}

}  // namespace tavmorphop_python

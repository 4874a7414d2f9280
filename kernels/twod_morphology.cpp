#include "twod_morphology.h"

#include <algorithm>
#include <vector>

#include "border_rules.h"
#include "tavnhood/neighborhood_description.h"
#include "zero_fill.h"

namespace tavmorphop {
namespace {

// Bound entry d, or 0 for a dimension the mask does not have (a mask of one
// dimension is a single column; one of none a single element).
std::int32_t bound_along(const std::vector<std::int32_t>& bounds, std::size_t d) {
  return d < bounds.size() ? bounds[d] : 0;
}

// Visits every border element: the columns left of the interior, the columns
// right of it, then the rows above and below it in each interior column. With
// an empty interior the ranges cover the whole image and may overlap; a second
// visit of an element changes nothing.
template <typename Rule>
void visit_border(std::uint32_t rows, std::uint32_t cols, const InteriorRect& rect, Rule&& rule) {
  const std::uint32_t count = rows * cols;
  for (std::uint32_t e = 0; e < rect.first_col * rows; ++e) rule(e);
  for (std::uint32_t e = rect.end_col * rows; e < count; ++e) rule(e);
  for (std::uint32_t c = rect.first_col; c < rect.end_col; ++c) {
    const std::uint32_t column = c * rows;
    for (std::uint32_t r = 0; r < rect.first_row; ++r) rule(column + r);
    for (std::uint32_t r = rect.end_row; r < rows; ++r) rule(column + r);
  }
}

template <typename Body, typename Rule>
void run_twod(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
              const unsigned char* mask, const std::uint32_t* mask_size, std::uint32_t mask_dims,
              unsigned char* out, Rule rule) {
  const NeighborhoodDescription description(mask, mask_dims, mask_size, CenterType::kMiddle);
  const std::uint32_t image_size[2] = {rows, cols};
  NeighborhoodProcessor processor(description, image_size, 2);
  std::vector<std::int32_t> min_offsets = description.getMinSubscriptOffsets();
  for (auto& m : min_offsets) m = std::min(m, 0);
  std::vector<std::int32_t> max_offsets = description.getMaxSubscriptOffsets();
  for (auto& m : max_offsets) m = std::max(m, 0);

  zero_fill(out, rows * cols);
  const InteriorRect rect =
      twod_interior(rows, cols, bound_along(min_offsets, 0), bound_along(max_offsets, 0),
                    bound_along(min_offsets, 1), bound_along(max_offsets, 1));
  if (rect.first_row < rect.end_row && rect.first_col < rect.end_col)
    run_interior_pass(in, out, rows, cols, rect, Body(&processor));
  // Only now does the processor's location change: no body copies it any more.
  visit_border(rows, cols, rect, [&](std::uint32_t e) { rule(in, out, processor, e); });
}

}  // namespace

InteriorRect twod_interior(std::uint32_t rows, std::uint32_t cols, std::int32_t min_row,
                           std::int32_t max_row, std::int32_t min_col, std::int32_t max_col) {
  // Differences wrap in 32 bits and are then read as signed values.
  const auto first = [](std::uint32_t n, std::int32_t min) {
    return static_cast<std::int32_t>(n) < -min ? n : static_cast<std::uint32_t>(-min);
  };
  const auto end = [](std::uint32_t n, std::int32_t max) {
    const std::uint32_t difference = n - static_cast<std::uint32_t>(max);
    return static_cast<std::int32_t>(difference) > 0 ? difference : 0u;
  };
  return {first(rows, min_row), end(rows, max_row), first(cols, min_col), end(cols, max_col)};
}

void DilateLogicalTwodAlgo::operator()(const SubregionPair& piece) const {
  const NeighborhoodProcessor processor(*processor_);
  const std::uint32_t count = processor.getNumNeighbors();
  const std::int32_t* offsets = processor.getNeighborOffsets();
  const unsigned char* in = piece.first.data;
  unsigned char* out = piece.second.data;
  walk_piece(piece, [&](std::uint32_t i, std::uint32_t o) {
    if (in[i] == 0) return;
    for (std::uint32_t k = 0; k < count; ++k)
      store_true(out, o + static_cast<std::uint32_t>(offsets[k]));
  });
}

void ErodeLogicalTwodAlgo::operator()(const SubregionPair& piece) const {
  const NeighborhoodProcessor processor(*processor_);
  const std::uint32_t count = processor.getNumNeighbors();
  const std::int32_t* offsets = processor.getNeighborOffsets();
  const unsigned char* in = piece.first.data;
  unsigned char* out = piece.second.data;
  walk_piece(piece, [&](std::uint32_t i, std::uint32_t o) {
    for (std::uint32_t k = 0; k < count; ++k)
      if (in[i + static_cast<std::uint32_t>(offsets[k])] == 0) return;
    out[o] = 1;
  });
}

void dilate_binary_twod(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                        const unsigned char* mask, const std::uint32_t* mask_size,
                        std::uint32_t mask_dims, unsigned char* out) {
  run_twod<DilateLogicalTwodAlgo>(in, rows, cols, mask, mask_size, mask_dims, out,
                                  dilate_border_element);
}

void erode_binary_twod(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                       const unsigned char* mask, const std::uint32_t* mask_size,
                       std::uint32_t mask_dims, unsigned char* out) {
  run_twod<ErodeLogicalTwodAlgo>(in, rows, cols, mask, mask_size, mask_dims, out,
                                 erode_border_element);
}

}  // namespace tavmorphop

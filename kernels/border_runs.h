// The serial border passes of the two-dimensional kernels, for an image whose
// interior is not empty: the border handled in whole runs (columns left and
// right of the interior, rows above and below it), with the neighborhood
// services telling, per run, where each neighbor lies inside the image.
#ifndef TAVMORPHOP_KERNELS_BORDER_RUNS_H
#define TAVMORPHOP_KERNELS_BORDER_RUNS_H

#include <cstdint>

#include "interior_pass.h"
#include "tavnhood/neighborhood_description.h"

namespace tavmorphop {

// How far the neighbors reach from the center, clamped around 0.
struct OffsetBounds {
  std::int32_t min_row;
  std::int32_t max_row;
  std::int32_t min_col;
  std::int32_t max_col;
};

// The description's offset bounds along rows and columns, each min entry
// raised to at most 0 and each max entry to at least 0; a dimension the mask
// does not have counts as 0 (a mask of one dimension is a single column).
OffsetBounds clamped_bounds(const NeighborhoodDescription& description);

// Runs after an interior pass that has written every output byte of the
// interior columns, from the interior input alone. Completes the output: the
// border columns get their whole value, and every true border element adds
// its neighbors. Writes every byte of the border columns.
void dilate_border_runs(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                        const InteriorRect& interior, const NeighborhoodDescription& description,
                        const OffsetBounds& bounds, unsigned char* out);

// Writes the value of every border element (0 or 1), from its neighbors
// inside the image.
void erode_border_runs(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                       const InteriorRect& interior, const NeighborhoodDescription& description,
                       const OffsetBounds& bounds, unsigned char* out);

}  // namespace tavmorphop

#endif

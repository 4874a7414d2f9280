// The serial border passes of the two-dimensional kernels, for an image whose
// interior is not empty: the border handled in whole runs (columns left and
// right of the interior, rows above and below it), with the neighborhood
// services telling, per run, where each neighbor lies inside the image; or,
// where the neighbors' lines outnumber what such runs save (a long one-row
// mask on a short image), through the N-dimensional pass.
#ifndef TAVMORPHOP_KERNELS_BORDER_RUNS_H
#define TAVMORPHOP_KERNELS_BORDER_RUNS_H

#include <cstdint>

#include "border/row_blocks.h"
#include "interior/interior_pass.h"
#include "tavnhood/neighborhood_description.h"

namespace tavmorphop {

// How far the neighbors reach from the center, clamped around 0.
struct OffsetBounds {
  std::int32_t min_row;
  std::int32_t max_row;
  std::int32_t min_col;
  std::int32_t max_col;

  friend bool operator==(const OffsetBounds&, const OffsetBounds&) = default;
};

// The description's offset bounds along rows and columns, each min entry
// raised to at most 0 and each max entry to at least 0; a dimension the mask
// does not have counts as 0 (a mask of one dimension is a single column).
OffsetBounds clamped_bounds(const NeighborhoodDescription& description);

// Whether the interior pieces save the border pass's input rows
// (ColumnRows) for an image of this size: on images beyond the caches the
// border pass would otherwise take a cache and TLB miss or two per column,
// serially; on smaller ones it reads them from the cache faster than the
// pieces save them.
bool pieces_save_border_rows(std::uint32_t rows, std::uint32_t cols);

// The input rows that the border passes read in the interior columns, for
// the interior pieces to save: the rows above and below the interior
// (dilation); for an erosion the rows that their neighbors reach, in every
// column, where its pass saves the border columns itself. Both take the same
// arguments, so that a kernel passes either.
ColumnRows dilate_border_rows(std::uint32_t rows, std::uint32_t cols, const ImageRect& interior,
                              const OffsetBounds& bounds);
ColumnRows erode_border_rows(std::uint32_t rows, std::uint32_t cols, const ImageRect& interior,
                             const OffsetBounds& bounds);

// An interior piece's part of `saved` (its columns), from the input it has
// just read; nothing when `saved` is null.
void save_piece_rows(ColumnRows* saved, const SubregionPair& piece);

// Runs after an interior pass that has written every output byte of the
// interior columns, from the interior input alone. Completes the output: the
// border columns get their whole value, and every true border element adds
// its neighbors. Writes every byte of the border columns. `saved`, when not
// null, holds what dilate_border_rows() names, saved by the interior pieces;
// else the pass reads those rows from the image.
void dilate_border_runs(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                        const ImageRect& interior, const NeighborhoodDescription& description,
                        const OffsetBounds& bounds, const ColumnRows* saved, unsigned char* out);

// Writes the value of every border element (0 or 1), from its neighbors
// inside the image. `saved` as above, from erode_border_rows(), with the
// interior columns saved.
void erode_border_runs(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                       const ImageRect& interior, const NeighborhoodDescription& description,
                       const OffsetBounds& bounds, ColumnRows* saved, unsigned char* out);

}  // namespace tavmorphop

#endif

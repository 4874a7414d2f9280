// The neighbors of a two-dimensional call as the interior engines take them:
// column runs of (row, column) offsets, from the description's subscript
// offsets.
#ifndef TAVMORPHOP_KERNELS_INTERIOR_NEIGHBOR_RUNS_H
#define TAVMORPHOP_KERNELS_INTERIOR_NEIGHBOR_RUNS_H

#include <cstdint>
#include <memory_resource>
#include <vector>

#include "interior/column_windows.h"
#include "interior/interior_pass.h"
#include "tavnhood/neighborhood_description.h"

namespace tavmorphop {

struct NeighborRuns {
  // Maximal column runs covering the neighbors that can lie inside the image,
  // each once, as column_runs() gives them.
  std::pmr::vector<ColumnRun> runs;
  // The elements all of whose neighbors lie in the image: the interior, or
  // more where the mask has elements that can never reach the image (those
  // off the image's plane, for a mask of more than two dimensions).
  ImageRect source;
};

// The neighbors of `description` in a rows-by-cols image (both at least 1):
// the true elements whose offset along rows is below `rows` and along
// columns below `cols` in magnitude, and 0 along every further dimension.
NeighborRuns neighbor_runs(const NeighborhoodDescription& description, std::uint32_t rows,
                           std::uint32_t cols, std::pmr::memory_resource* memory);

}  // namespace tavmorphop

#endif

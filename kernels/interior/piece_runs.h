// What a two-dimensional body makes of the neighbor offsets it reads from its
// processor copy: the neighbors as column runs, seen from one piece.
#ifndef TAVMORPHOP_KERNELS_PIECE_RUNS_H
#define TAVMORPHOP_KERNELS_PIECE_RUNS_H

#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "interior/column_windows.h"
#include "interior/interior_pass.h"

namespace tavmorphop {

struct PieceRuns {
  // Maximal column runs covering the neighbors, as column_runs()
  // gives them, in (row, column) offsets.
  std::pmr::vector<ColumnRun> runs;
  // The piece-relative rectangle of elements all of whose neighbors lie in the
  // image: the interior, or more where the mask has neighbors the processor
  // leaves out (in the image's coordinates).
  ImageRect source;
};

// `offsets` are the neighbors' linear offsets (row offset plus column offset
// times the row count), in any order, each once. One added to the piece's
// first element gives that neighbor's index, inside the image since the
// element is interior; its row and column follow from the image's row count.
PieceRuns piece_runs(std::span<const std::int32_t> offsets, const ByteSubregion& piece,
                     std::pmr::memory_resource* memory);

}  // namespace tavmorphop

#endif

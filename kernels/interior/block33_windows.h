// The interior passes' engine for the 3-by-3 block of nine true elements:
// separable, a vertical reduction of each input column once, then the
// reduction across three such columns for each output column, in sweeps down
// a few columns at a time with the reductions in registers.
#ifndef TAVMORPHOP_KERNELS_BLOCK33_WINDOWS_H
#define TAVMORPHOP_KERNELS_BLOCK33_WINDOWS_H

#include <cstddef>
#include <span>

#include "interior/column_windows.h"

namespace tavmorphop {

// Whether `runs` are exactly the three columns of the 3-by-3 block, rows -1
// to 1, in any order.
bool is_block33(std::span<const ColumnRun> runs);

// reduce_column_windows() for the runs of the 3-by-3 block, with the same
// contract, for a job whose target columns lie in its source's and which
// writes into the output image (out_col 0). It reads the rows just above and
// below the target in the source columns, which must lie in the image.
// `image_bytes` (rows times columns of the whole image) decides whether the
// output is written past the caches.
void reduce_block33_windows(const WindowJob& job, Combine combine, std::size_t image_bytes);

}  // namespace tavmorphop

#endif

// The interior pass's engine for neighbors in the output element's own row
// (masks of one row that are not one box): each neighbor at column offset q
// reads the input q whole columns over, so a piece's output, whole columns
// of it, is one run of bytes combined from one shifted run of input bytes
// per neighbor. The column windows would reduce every column on its own,
// which costs a call per byte on an image of one row.
#ifndef TAVMORPHOP_KERNELS_ROW_SHIFTS_H
#define TAVMORPHOP_KERNELS_ROW_SHIFTS_H

#include <cstdint>
#include <span>
#include <vector>

#include "interior/column_windows.h"

namespace tavmorphop {

// Whether every run is the single row 0 of its column (at least one run).
bool in_own_row(std::span<const ColumnRun> runs);

// The runs' column offsets, ascending.
std::vector<std::int32_t> shift_columns(std::span<const ColumnRun> runs);

// reduce_column_windows() for runs in the output element's own row at the
// column offsets `columns` (ascending, at least one), for a job whose target
// and source span whole columns (every row of the image).
void reduce_row_shifts(const WindowJob& job, std::span<const std::int32_t> columns,
                       Combine combine);

}  // namespace tavmorphop

#endif

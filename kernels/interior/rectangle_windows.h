// The window engine's path for a mask that is one wide box (the 15-by-15
// square): combined across its columns first, by prefix and suffix columns
// shared by a block of output columns, then down each output column by one
// window call. The work per input column, which the partitioner's narrow
// pieces repeat for the columns they read on either side, is then one pass.
#ifndef TAVMORPHOP_KERNELS_RECTANGLE_WINDOWS_H
#define TAVMORPHOP_KERNELS_RECTANGLE_WINDOWS_H

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>

#include "interior/column_windows.h"

namespace tavmorphop {

// Rows first_row..last_row of column offsets first_column..last_column, all
// true in the mask.
struct WindowRectangle {
  std::int32_t first_row;
  std::int32_t last_row;
  std::int32_t first_column;
  std::int32_t last_column;
};

// Boxes at least this wide take the rectangle path.
inline constexpr std::int32_t kMinBoxWidth = 4;

// The runs, not empty, as one box (one run per column, all of the same rows,
// the columns consecutive) when they form one at least kMinBoxWidth wide.
std::optional<WindowRectangle> wide_box(std::span<const ColumnRun> runs);

// The job's output for the mask `box`, as reduce_column_windows defines it,
// reading the input in place whatever part of the windows lies outside the
// source.
void reduce_rectangle_windows(const WindowJob& job, const WindowRectangle& box, Combine combine,
                              std::pmr::memory_resource* memory);

}  // namespace tavmorphop

#endif

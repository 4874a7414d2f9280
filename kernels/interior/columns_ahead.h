// Output columns a thread computes ahead of a narrow piece, for the pieces on
// its right. The partitioner cuts a 1024-by-1024 interior into pieces two
// columns wide on one thread, and the window engines pay their setup, the
// padded bands of a dilation and the input columns on either side of a piece
// for each of them. A thread takes most of its
// pieces left to right, so the next one usually finds its columns done.
#ifndef TAVMORPHOP_KERNELS_COLUMNS_AHEAD_H
#define TAVMORPHOP_KERNELS_COLUMNS_AHEAD_H

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>

#include "interior/column_windows.h"
#include "interior/rectangle_windows.h"
#include "interior/thread_slots.h"

namespace tavmorphop {

// Output columns per computation ahead, and the most bytes they may take.
// Columns of more rows get no pools: through 64 KiB of scratch the output
// leaves the caches before it is copied.
inline constexpr std::uint32_t kAheadColumns = 16;
inline constexpr std::size_t kMaxAheadBytes = 16 * 1024;

// One thread's columns: output columns [first_col, end_col) of the pass's
// target rows, column c at bytes + (c - base_col) * rows. Empty until the
// thread's first narrow piece.
struct ColumnsAhead {
  std::uint32_t base_col = 0;
  std::uint32_t first_col = 0;
  std::uint32_t end_col = 0;
  unsigned char* bytes = nullptr;
};

// A thread's columns for each thread slot of the arena, for the pieces of
// one interior pass of a rows-row image whose target columns end at end_col.
// Only for a pass that runs on one thread, which takes every piece left to
// right: on several, a thread's next piece is often elsewhere, and what it
// computed ahead is lost.
class AheadPools {
 public:
  // `box` is the pass's box when its engine is the box's, which decides how
  // many columns a thread computes at once.
  AheadPools(std::uint32_t rows, std::uint32_t end_col, const std::optional<WindowRectangle>& box);

  ColumnsAhead* for_this_thread() { return slots_.for_this_thread(); }
  std::uint32_t end_col() const { return end_col_; }
  // Columns computed at once, at most kAheadColumns.
  std::uint32_t columns() const { return columns_; }

 private:
  ThreadSlots<ColumnsAhead> slots_;
  std::unique_ptr<unsigned char[]> bytes_;
  std::uint32_t end_col_;
  std::uint32_t columns_;
};

class TwodPlan;

// plan.reduce(job, memory), through the thread's columns in `pools` when it
// has some. The job's target columns lie within the pools' pass, and its
// target rows are the pass's.
void reduce_columns_ahead(const WindowJob& job, AheadPools& pools, const TwodPlan& plan,
                          std::pmr::memory_resource* memory);

}  // namespace tavmorphop

#endif

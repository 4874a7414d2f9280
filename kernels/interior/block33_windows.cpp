#include "interior/block33_windows.h"

#include <algorithm>
#include <cstdint>

#include "simd/block_columns.h"

namespace tavmorphop {
namespace {

// Images of at least this many bytes get their output written past the
// caches, which then keep the input.
constexpr std::size_t kStreamBytes = std::size_t{8} << 20;

// Output columns per sweep at most: with their input columns on either side
// they share the ways of a first-level cache set where the row count is a
// multiple of 4 KiB (docs/tuning.md).
constexpr std::uint32_t kSweepColumns = 8;

// How far ahead of its loads a sweep asks for input. A sweep down short
// columns visits few rows of each, and the hardware prefetcher does not keep
// up with the jumps between columns, so it asks for the same rows of the
// sweep after it. Down taller columns it asks for rows further down the same
// columns (docs/tuning.md).
constexpr std::size_t kMaxGroupAheadBytes = 8 * 1024;
constexpr std::size_t kRowsAheadBytes = 512;

std::size_t prefetch_ahead(std::size_t stride, std::size_t n, std::size_t count) {
  return count * n <= kMaxGroupAheadBytes ? count * stride : kRowsAheadBytes;
}

// Target columns [first_col, end_col) of the job, in sweeps of at most
// kSweepColumns columns.
void sweep_columns(const WindowJob& job, bool any, bool stream, std::uint32_t first_col,
                   std::uint32_t end_col) {
  const ImageRect& target = job.target;
  const ImageRect& source = job.source;
  const auto sweep = any ? simd::any_true_sweep33 : simd::all_true_sweep33;
  const std::uint32_t n = target.end_row - target.first_row;
  const std::ptrdiff_t first = std::ptrdiff_t{source.first_row} - target.first_row;
  const std::ptrdiff_t end = std::ptrdiff_t{source.end_row} - target.first_row;
  for (std::uint32_t c = first_col; c < end_col; c += kSweepColumns) {
    const std::uint32_t count = std::min(kSweepColumns, end_col - c);
    // Input column c - 1 onwards, from the target's first row.
    const unsigned char* in = job.in + (std::size_t{c} - 1) * job.rows + target.first_row;
    sweep(in, job.rows, count, job.output(c, target.first_row), n, first, end, c > source.first_col,
          c + count < source.end_col, stream, prefetch_ahead(job.rows, n, count));
  }
}

}  // namespace

bool is_block33(std::span<const ColumnRun> runs) {
  if (runs.size() != 3) return false;
  bool seen[3] = {false, false, false};
  for (const ColumnRun& run : runs) {
    if (run.first_row != -1 || run.last_row != 1 || run.column < -1 || run.column > 1) return false;
    seen[run.column + 1] = true;
  }
  return seen[0] && seen[1] && seen[2];
}

void reduce_block33_windows(const WindowJob& job, Combine combine, std::size_t image_bytes) {
  const ImageRect& target = job.target;
  if (target.first_row >= target.end_row || target.first_col >= target.end_col) return;
  const bool any = combine == Combine::kAny;
  const bool stream = image_bytes >= kStreamBytes;
  sweep_columns(job, any, stream, target.first_col, target.end_col);
  if (stream) simd::end_streaming();
}

}  // namespace tavmorphop

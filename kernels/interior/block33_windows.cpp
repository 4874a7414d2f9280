#include "interior/block33_windows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "interior/strip_pools.h"
#include "simd/block_columns.h"
#include "simd/cache_lines.h"

namespace tavmorphop {
namespace {

// Images of at least this many bytes get their output written past the
// caches, which then keep the input.
constexpr std::size_t kStreamBytes = std::size_t{8} << 20;

// Pieces of at most this many columns compute each row of output vectors
// from the down reductions of their input columns held in registers
// (any_true_block33): the strip form stores and reloads two more reduced
// columns than the piece has, which costs more than it saves on narrow
// pieces (the partitioner cuts 1024 columns into pieces of two).
constexpr std::uint32_t kMaxNarrowColumns = 3;

constexpr std::size_t kPageBytes = StripPool::kPlacementBytes;

// Where the reduced columns should start, modulo the page size: midway in the
// larger gap between the input's and the output's first bytes. A load whose
// address agrees in its low 12 bits with a store still in flight waits for
// that store (4K aliasing); the passes load the input while storing reduced
// columns and load reduced columns while storing the output, at the same
// pace, so a placement near either costs the whole loop.
std::uintptr_t placement_offset(std::uintptr_t in, std::uintptr_t out) {
  const std::uintptr_t gap = (out - in) % kPageBytes;  // from in up to out
  return gap >= kPageBytes / 2 ? in + gap / 2 : out + (kPageBytes - gap) / 2;
}

// Any piece: its columns in strips of rows, each input column reduced down
// once into a pool and the output columns combined from three of those. The
// pool is the thread's own of the pass when there is one: a piece of one
// strip that starts where the thread's last piece ended finds the
// reductions of its first two input columns there. The partitioner cuts
// 4096 columns into pieces of eight, and a thread takes most of its pieces
// left to right, so reducing those two columns again in every piece would
// cost a tenth of the pass (docs/tuning.md).
void reduce_in_strips(const WindowJob& job, bool any, std::size_t image_bytes) {
  const ImageRect& target = job.target;
  const ImageRect& source = job.source;
  // What a row or column outside the source adds: nothing.
  const unsigned char neutral = any ? 0 : 0xFF;
  const auto down3 = any ? simd::any_down3 : simd::all_down3;
  const auto across3 = any ? simd::any_true3 : simd::all_true3;

  // Rows whose three input rows all lie in the source.
  const std::int64_t full_first = std::int64_t{source.first_row} + 1;
  const std::int64_t full_end = std::int64_t{source.end_row} - 1;

  // dst[0, n) = the vertical reduction of column `column` over rows
  // [first_row, first_row + n), the rows outside the source left out.
  const auto reduce_down = [&](std::int64_t column, std::uint32_t first_row, std::uint32_t n,
                               unsigned char* dst, const unsigned char* prefetch) {
    if (column < source.first_col || column >= source.end_col) {
      std::memset(dst, neutral, n);
      return;
    }
    const std::size_t column_start = static_cast<std::size_t>(column) * job.rows;
    const unsigned char* src = job.in + column_start;
    const std::int64_t end_row = std::int64_t{first_row} + n;
    const std::int64_t lo = std::clamp(full_first, std::int64_t{first_row}, end_row);
    const std::int64_t hi = std::clamp(full_end, lo, end_row);
    const auto clipped = [&](std::int64_t r) {
      unsigned char v = neutral;
      for (std::int64_t t = r - 1; t <= r + 1; ++t) {
        if (t < source.first_row || t >= source.end_row) continue;
        v = any ? std::max(v, src[t]) : std::min(v, src[t]);
      }
      dst[r - first_row] = v;
    };
    // The vector pass over all n rows when the bytes just before and after
    // them are in the image, so that it stores at the start of dst, then the
    // rows that reach outside the source again: starting two rows in would
    // make every store straddle two vectors of the next pass.
    const bool readable = column_start + first_row >= 1 && column_start + end_row < image_bytes;
    if (readable) {
      down3(src + first_row, dst, n, prefetch);
    } else if (hi > lo) {
      down3(src + lo, dst + (lo - first_row), static_cast<std::size_t>(hi - lo),
            prefetch == nullptr ? nullptr : prefetch + (lo - first_row));
    }
    for (std::int64_t r = first_row; r < lo; ++r) clipped(r);
    for (std::int64_t r = hi; r < end_row; ++r) clipped(r);
  };

  const bool stream = image_bytes >= kStreamBytes;
  // Equal strips, so that no strip is a short remainder.
  const std::uint32_t target_rows = target.end_row - target.first_row;
  const std::uint32_t strips = (target_rows + kMaxStripRows - 1) / kMaxStripRows;
  const std::uint32_t strip_rows = (target_rows + strips - 1) / strips;
  // A thread outside the arena's slots takes a pool of its own, on the heap:
  // a pool is too large for a body call's stack.
  StripPool* const own = job.pools != nullptr ? job.pools->for_this_thread() : nullptr;
  const std::unique_ptr<StripPool> local = own != nullptr ? nullptr : std::make_unique<StripPool>();
  StripPool& pool = own != nullptr ? *own : *local;
  const bool carries = own != nullptr && strips == 1;
  const bool carried = carries && pool.holds && pool.first_row == target.first_row &&
                       pool.rows == target_rows && pool.next_col == target.first_col;
  if (!carried) {
    // The three reduced columns, placed in the pool away from the input and
    // output columns in the low 12 address bits (placement_offset).
    const auto address = [](const unsigned char* byte) {
      return reinterpret_cast<std::uintptr_t>(byte);
    };
    const std::size_t first_in = std::size_t{target.first_col} * job.rows + target.first_row;
    const std::size_t offset =
        (placement_offset(address(job.in + first_in),
                          address(job.output(target.first_col, target.first_row))) -
         address(pool.bytes)) %
        kPageBytes / kCacheLineBytes * kCacheLineBytes;
    for (int k = 0; k < 3; ++k) pool.reduced[k] = pool.bytes + offset + k * kMaxStripRows;
  }
  pool.holds = false;  // until the pool holds this piece's last columns
  for (std::uint32_t first_row = target.first_row; first_row < target.end_row;
       first_row += strip_rows) {
    const std::uint32_t n = std::min(strip_rows, target.end_row - first_row);
    // The reduced columns c - 1, c and c + 1, rotated as c moves right.
    unsigned char*& left = pool.reduced[0];
    unsigned char*& middle = pool.reduced[1];
    unsigned char*& right = pool.reduced[2];
    if (!carried) {
      reduce_down(std::int64_t{target.first_col} - 1, first_row, n, left, nullptr);
      reduce_down(target.first_col, first_row, n, middle, nullptr);
    }
    for (std::uint32_t c = target.first_col; c < target.end_col; ++c) {
      // Column c + 2 is reduced next: ask for it while c + 1 is.
      const std::int64_t ahead = std::int64_t{c} + 2;
      const unsigned char* prefetch =
          ahead < source.end_col ? job.in + static_cast<std::size_t>(ahead) * job.rows + first_row
                                 : nullptr;
      reduce_down(std::int64_t{c} + 1, first_row, n, right, prefetch);
      across3(left, middle, right, job.output(c, first_row), n, stream);
      unsigned char* const done = left;
      left = middle;
      middle = right;
      right = done;
    }
  }
  if (carries) {
    pool.holds = true;
    pool.first_row = target.first_row;
    pool.rows = target_rows;
    pool.next_col = target.end_col;
  }
  if (stream) simd::end_streaming();
}

// Index of the input byte at the target's first row in the column left of
// it: the narrow form reads from the byte before it on.
std::size_t narrow_first_read(const WindowJob& job) {
  return (std::size_t{job.target.first_col} - 1) * job.rows + job.target.first_row;
}

// Pieces of at most kMaxNarrowColumns columns whose input columns on either
// side lie in the source. The narrow form reads the rows just above and below
// the target in every column it reads, also where they are left out: they
// must be in the image.
bool fits_narrow(const WindowJob& job, std::size_t image_bytes) {
  const ImageRect& target = job.target;
  const ImageRect& source = job.source;
  const std::size_t first_read = narrow_first_read(job);
  const std::size_t last_read = std::size_t{target.end_col} * job.rows + target.end_row;
  return target.end_col - target.first_col <= kMaxNarrowColumns &&
         std::int64_t{target.first_col} - 1 >= source.first_col &&
         std::int64_t{target.end_col} + 1 <= source.end_col && first_read >= 1 &&
         last_read < image_bytes;
}

void reduce_narrow(const WindowJob& job, bool any) {
  const ImageRect& target = job.target;
  const ImageRect& source = job.source;
  const std::size_t first_read = narrow_first_read(job);
  (any ? simd::any_true_block33 : simd::all_true_block33)(
      job.in + first_read, job.rows, target.end_col - target.first_col,
      job.output(target.first_col, target.first_row), target.end_row - target.first_row,
      std::ptrdiff_t{source.first_row} - std::ptrdiff_t{target.first_row},
      std::ptrdiff_t{source.end_row} - std::ptrdiff_t{target.first_row});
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
  if (fits_narrow(job, image_bytes))
    reduce_narrow(job, any);
  else
    reduce_in_strips(job, any, image_bytes);
}

}  // namespace tavmorphop

#include "rectangle_windows.h"

#include <algorithm>
#include <cstring>

#include "simd/logical_reduce.h"
#include "simd/logical_windows.h"

namespace tavmorphop {
namespace {

// Bytes of prefix and suffix columns per strip of rows: about a fifth of
// L2, and below the size at which the allocator maps fresh pages for every
// piece.
constexpr std::size_t kScratchBytes = 96 * 1024;
constexpr std::uint32_t kMinStripRows = 64;
// The padded parts take at least this many rows where there are that many,
// so that their columns are not too short for whole vectors.
constexpr std::int64_t kMinPaddedRows = 64;
constexpr std::uint32_t kMaxPaddedRows = 2048;

// Bytes between scratch columns: whole cache lines, and never a multiple of
// 1 KiB, so that the columns read together do not crowd into a few cache
// sets.
std::size_t padded(std::size_t rows) {
  std::size_t stride = (rows + 63) / 64 * 64;
  if (stride % 1024 == 0) stride += 64;
  return stride;
}

// Where the input of the engine below lies: column x, row r at
// data[(x - first_column) * stride + (r - first_row)].
struct InputView {
  const unsigned char* data;
  std::size_t stride;
  std::int64_t first_column;
  std::int64_t first_row;
};

// The job's output from `view`, which holds every row and column the box
// reads.
//
// Output columns go in blocks of at most the box's width w. Every window of
// a block [b0, b0 + wb) holds the core, input columns b0 + wb - 1 + first
// .. b0 + last; the window of output column b0 + k is the suffix of the
// columns left of the core from b0 + k + first (k < wb - 1), and the prefix
// of those right of it up to b0 + k + last (k > 0), each combined with the
// core: 2 (wb - 1) passes of two loads and a core of w - wb + 1 columns per
// block, instead of w loads per output column (van Herk's method, with the
// block as the piece's columns).
void reduce_from(const InputView& view, const WindowJob& job, const WindowRectangle& box,
                 Combine combine, std::pmr::memory_resource* memory) {
  const InteriorRect& target = job.target;
  const bool any = combine == Combine::kAny;
  const auto reach = static_cast<std::uint32_t>(box.last_row - box.first_row);
  const auto width = static_cast<std::uint32_t>(box.last_column - box.first_column + 1);
  const std::uint32_t block = std::min(width, target.end_col - target.first_col);

  // Scratch: the core, block - 1 suffix and block - 1 prefix columns.
  const std::size_t slots = 2 * std::size_t{block} - 1;
  const std::uint32_t target_rows = target.end_row - target.first_row;
  const std::size_t fitting = kScratchBytes / slots;
  const auto strip_rows = static_cast<std::uint32_t>(
      std::clamp<std::size_t>(fitting > reach ? fitting - reach : 0, kMinStripRows, target_rows));
  const std::size_t stride = padded(std::size_t{strip_rows} + reach);
  const std::size_t arena_bytes = slots * stride;
  constexpr std::size_t kAlignment = 64;
  auto* arena = static_cast<unsigned char*>(memory->allocate(arena_bytes, kAlignment));
  const auto slot = [&](std::size_t k) { return arena + k * stride; };
  std::pmr::vector<const unsigned char*> core_columns(memory);
  core_columns.reserve(width);

  for (std::uint32_t s0 = target.first_row; s0 < target.end_row; s0 += strip_rows) {
    const std::uint32_t n = std::min(strip_rows, target.end_row - s0);
    const std::size_t window_rows = std::size_t{n} + reach;
    // Row 0 of every column below is image row s0 + box.first_row.
    const auto input = [&](std::int64_t column) {
      return view.data + static_cast<std::size_t>(column - view.first_column) * view.stride +
             static_cast<std::size_t>(std::int64_t{s0} + box.first_row - view.first_row);
    };
    for (std::uint32_t b0 = target.first_col; b0 < target.end_col; b0 += block) {
      const std::uint32_t wb = std::min(block, target.end_col - b0);
      const std::int64_t core_first = std::int64_t{b0} + wb - 1 + box.first_column;
      const std::int64_t core_last = std::int64_t{b0} + box.last_column;
      const unsigned char* core = input(core_first);
      if (core_first < core_last) {
        core_columns.clear();
        for (std::int64_t x = core_first; x <= core_last; ++x) core_columns.push_back(input(x));
        combine_bytes(combine, core_columns.data(), core_columns.size(), slot(0), window_rows);
        core = slot(0);
      }
      const unsigned char* chain[2];
      const unsigned char* next = core;
      for (std::uint32_t k = wb - 1; k-- > 0;) {  // suffixes, right to left
        chain[0] = input(std::int64_t{b0} + k + box.first_column);
        chain[1] = next;
        combine_bytes(combine, chain, 2, slot(1 + k), window_rows);
        next = slot(1 + k);
      }
      const unsigned char* previous = core;
      for (std::uint32_t k = 1; k < wb; ++k) {  // prefixes, left to right
        chain[0] = previous;
        chain[1] = input(std::int64_t{b0} + k + box.last_column);
        combine_bytes(combine, chain, 2, slot(block + k - 1), window_rows);
        previous = slot(block + k - 1);
      }
      for (std::uint32_t k = 0; k < wb; ++k) {
        const unsigned char* sources[2];
        std::uint32_t count = 0;
        if (k + 1 < wb) sources[count++] = slot(1 + k);
        if (k > 0) sources[count++] = slot(block + k - 1);
        if (count == 0) sources[count++] = core;
        const simd::WindowTerm term{sources, count, reach + 1};
        unsigned char* dst = job.out + std::size_t{b0 + k} * job.rows + s0;
        if (any)
          simd::any_true_windows(&term, 1, dst, n);
        else
          simd::all_true_windows(&term, 1, dst, n);
      }
    }
  }
  memory->deallocate(arena, arena_bytes, kAlignment);
}

// Rows [first, end) of the job's target, from a copy of the input they read
// in which everything outside the source is false.
void reduce_padded(const WindowJob& job, const WindowRectangle& box, std::int64_t first,
                   std::int64_t end, Combine combine, std::pmr::memory_resource* memory) {
  const InteriorRect& source = job.source;
  const std::int64_t first_column = std::int64_t{job.target.first_col} + box.first_column;
  const std::int64_t end_column = std::int64_t{job.target.end_col} + box.last_column;
  const std::int64_t first_row = first + box.first_row;
  const std::int64_t end_row = end + box.last_row;
  const auto rows = static_cast<std::size_t>(end_row - first_row);
  const auto bytes = rows * static_cast<std::size_t>(end_column - first_column);
  auto* copy = static_cast<unsigned char*>(memory->allocate(bytes));
  std::memset(copy, 0, bytes);
  const std::int64_t lo = std::max<std::int64_t>(first_row, source.first_row);
  const std::int64_t hi = std::min<std::int64_t>(end_row, source.end_row);
  for (std::int64_t x = std::max<std::int64_t>(first_column, source.first_col);
       x < std::min<std::int64_t>(end_column, source.end_col) && lo < hi; ++x) {
    std::memcpy(copy + static_cast<std::size_t>(x - first_column) * rows + (lo - first_row),
                job.in + static_cast<std::size_t>(x) * job.rows + lo,
                static_cast<std::size_t>(hi - lo));
  }
  WindowJob part = job;
  part.target.first_row = static_cast<std::uint32_t>(first);
  part.target.end_row = static_cast<std::uint32_t>(end);
  reduce_from({copy, rows, first_column, first_row}, part, box, combine, memory);
  memory->deallocate(copy, bytes);
}

}  // namespace

void reduce_rectangle_windows(const WindowJob& job, const WindowRectangle& box, Combine combine,
                              std::pmr::memory_resource* memory) {
  const InteriorRect& target = job.target;
  const InteriorRect& source = job.source;
  const bool columns_inside =
      std::int64_t{target.first_col} + box.first_column >= source.first_col &&
      std::int64_t{target.end_col} - 1 + box.last_column < source.end_col;
  // Short columns go through one padded copy whole: three parts would cost
  // three times the calls, which dominate there (512-row images, 15-by-15
  // dilation, one thread: 12.0 ms in parts against 7.3 ms whole).
  const bool rows_inside = std::int64_t{target.first_row} + box.first_row >= source.first_row &&
                           std::int64_t{target.end_row} + box.last_row <= source.end_row;
  if (!columns_inside || (!rows_inside && target.end_row - target.first_row <= kMaxPaddedRows)) {
    reduce_padded(job, box, target.first_row, target.end_row, combine, memory);
    return;
  }
  // The rows whose windows lie inside the source read the input in place;
  // the rows above and below them (a dilation's border rows) a padded copy.
  const std::int64_t band_first = std::clamp<std::int64_t>(
      std::int64_t{source.first_row} - box.first_row, target.first_row, target.end_row);
  const std::int64_t band_end = std::clamp<std::int64_t>(
      std::int64_t{source.end_row} - box.last_row, band_first, target.end_row);
  const std::int64_t top_end =
      band_first > target.first_row
          ? std::min<std::int64_t>(
                target.end_row,
                std::max<std::int64_t>(band_first, std::int64_t{target.first_row} + kMinPaddedRows))
          : target.first_row;
  const std::int64_t bottom_first =
      band_end < target.end_row
          ? std::max<std::int64_t>(
                top_end,
                std::min<std::int64_t>(band_end, std::int64_t{target.end_row} - kMinPaddedRows))
          : target.end_row;
  if (top_end > target.first_row)
    reduce_padded(job, box, target.first_row, top_end, combine, memory);
  if (top_end < bottom_first) {
    WindowJob part = job;
    part.target.first_row = static_cast<std::uint32_t>(top_end);
    part.target.end_row = static_cast<std::uint32_t>(bottom_first);
    reduce_from({job.in, job.rows, 0, 0}, part, box, combine, memory);
  }
  if (bottom_first < target.end_row)
    reduce_padded(job, box, bottom_first, target.end_row, combine, memory);
}

}  // namespace tavmorphop

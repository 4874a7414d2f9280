#include "interior/rectangle_windows.h"

#include <algorithm>
#include <cstring>

#include "simd/cache_lines.h"
#include "simd/logical_reduce.h"
#include "simd/logical_windows.h"

namespace tavmorphop {

std::optional<WindowRectangle> wide_box(std::span<const ColumnRun> runs) {
  WindowRectangle box{runs[0].first_row, runs[0].last_row, runs[0].column, runs[0].column};
  for (const ColumnRun& run : runs) {
    if (run.first_row != box.first_row || run.last_row != box.last_row) return std::nullopt;
    box.first_column = std::min(box.first_column, run.column);
    box.last_column = std::max(box.last_column, run.column);
  }
  // Distinct columns (runs are maximal, so a column holding one run of these
  // rows holds no other) filling the range.
  const auto width = static_cast<std::size_t>(box.last_column - box.first_column + 1);
  if (width != runs.size() || box.last_column - box.first_column + 1 < kMinBoxWidth)
    return std::nullopt;
  return box;
}

namespace {

// Bytes of prefix and suffix columns per strip of rows: about a fifth of
// L2, and below the size at which the allocator maps fresh pages for every
// piece.
constexpr std::size_t kScratchBytes = 96 * 1024;
constexpr std::uint32_t kMinStripRows = 64;

// Bytes between scratch columns: whole cache lines, and never a multiple of
// 1 KiB, so that the columns read together do not crowd into a few cache
// sets.
std::size_t padded(std::size_t rows) {
  std::size_t stride = whole_lines(rows);
  if (stride % 1024 == 0) stride += kCacheLineBytes;
  return stride;
}

// Bytes after the scratch columns, so that the window down the last of them
// may load ahead as far as down the others (a few vectors).
constexpr std::size_t kWindowSlack = 512;

}  // namespace

// Output columns go in blocks of at most the box's width w. Every window of
// a block [b0, b0 + wb) holds the core, input columns b0 + wb - 1 + first
// .. b0 + last; the window of output column b0 + k is the suffix of the
// columns left of the core from b0 + k + first (k < wb - 1), and the prefix
// of those right of it up to b0 + k + last (k > 0), each combined with the
// core: 2 (wb - 1) passes of two loads and a core of w - wb + 1 columns per
// block, instead of w loads per output column (van Herk's method, with the
// block as the piece's columns).
//
// Everything is read from the input in place. What lies outside the source
// (only a kAny job reaches there) is left out rather than copied in as
// false: a combination takes only the source's columns, and its scratch
// column holds the neutral byte in the rows outside the source, so that a
// piece reads each input byte once, whatever its height.
void reduce_rectangle_windows(const WindowJob& job, const WindowRectangle& box, Combine combine,
                              std::pmr::memory_resource* memory) {
  const ImageRect& target = job.target;
  const ImageRect& source = job.source;
  const bool any = combine == Combine::kAny;
  const unsigned char neutral = any ? 0 : 0xFF;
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
  // The scratch columns, then the lists of core columns and of suffixes, in
  // one allocation: a piece may be two columns wide.
  const std::size_t columns_bytes = slots * stride;
  const std::size_t arena_bytes =
      columns_bytes + (std::size_t{width} + block) * sizeof(const unsigned char*) + kWindowSlack;
  auto* arena = static_cast<unsigned char*>(memory->allocate(arena_bytes, kCacheLineBytes));
  const auto slot = [&](std::size_t k) { return arena + k * stride; };
  const auto** const core_columns = reinterpret_cast<const unsigned char**>(arena + columns_bytes);
  const unsigned char** const suffixes = core_columns + width;

  for (std::uint32_t s0 = target.first_row; s0 < target.end_row; s0 += strip_rows) {
    const std::uint32_t n = std::min(strip_rows, target.end_row - s0);
    // Scratch row 0 is image row window_first; rows [lo, hi) of the
    // windows lie in the source.
    const std::int64_t window_first = std::int64_t{s0} + box.first_row;
    const std::int64_t window_end = window_first + n + reach;
    const std::int64_t lo = std::clamp<std::int64_t>(source.first_row, window_first, window_end);
    const std::int64_t hi = std::clamp<std::int64_t>(source.end_row, lo, window_end);
    const auto head = static_cast<std::size_t>(lo - window_first);
    const auto inside = static_cast<std::size_t>(hi - lo);
    const auto tail = static_cast<std::size_t>(window_end - hi);
    const auto present = [&](std::int64_t column) {
      return inside > 0 && column >= source.first_col && column < source.end_col;
    };
    // Column `column` of the input from row lo, for a column present.
    const auto input = [&](std::int64_t column) {
      return job.in + static_cast<std::size_t>(column) * job.rows + static_cast<std::size_t>(lo);
    };
    // dst's rows: the combination of `count` columns given from row lo,
    // the neutral byte outside the source (everywhere with no column).
    const auto combine_into = [&](const unsigned char* const* columns, std::size_t count,
                                  unsigned char* dst) {
      std::memset(dst, neutral, head);
      std::memset(dst + head + inside, neutral, tail);
      if (count == 0)
        std::memset(dst + head, neutral, inside);
      else
        combine_columns(combine, columns, nullptr, count, dst + head, 0, inside, 1);
    };
    for (std::uint32_t b0 = target.first_col; b0 < target.end_col; b0 += block) {
      const std::uint32_t wb = std::min(block, target.end_col - b0);
      std::size_t core_count = 0;
      for (std::int64_t x = std::int64_t{b0} + wb - 1 + box.first_column;
           x <= std::int64_t{b0} + box.last_column; ++x)
        if (present(x)) core_columns[core_count++] = input(x);
      // From scratch row 0: a core of one column wholly inside the source
      // is read in place.
      const unsigned char* core = slot(0);
      const bool core_in_place = core_count == 1 && head == 0 && tail == 0;
      if (core_in_place)
        core = core_columns[0];
      else
        combine_into(core_columns, core_count, slot(0));
      // A window may load ahead of its rows into the arena, not into the
      // input, which may end there.
      const auto slack = [&](const unsigned char* const* sources, std::uint32_t count) {
        std::size_t least = arena_bytes;
        for (std::uint32_t s = 0; s < count; ++s) {
          const bool scratch = !(core_in_place && sources[s] == core);
          least = std::min<std::size_t>(
              least, scratch ? static_cast<std::size_t>(arena + arena_bytes - sources[s]) -
                                   (std::size_t{n} + reach)
                             : 0);
        }
        return least;
      };
      // A suffix or prefix whose new column lies outside the source is the
      // one before it.
      const unsigned char* chain[2];
      const unsigned char* next = core;
      for (std::uint32_t k = wb - 1; k-- > 0;) {  // suffixes, right to left
        const std::int64_t column = std::int64_t{b0} + k + box.first_column;
        if (present(column)) {
          chain[0] = input(column);
          chain[1] = next + head;
          combine_into(chain, 2, slot(1 + k));
          next = slot(1 + k);
        }
        suffixes[k] = next;
      }
      const unsigned char* previous = core;
      for (std::uint32_t k = 0; k < wb; ++k) {
        const std::int64_t column = std::int64_t{b0} + k + box.last_column;
        if (k > 0 && present(column)) {  // prefixes, left to right
          chain[0] = previous + head;
          chain[1] = input(column);
          combine_into(chain, 2, slot(block + k - 1));
          previous = slot(block + k - 1);
        }
        const unsigned char* sources[2];
        std::uint32_t count = 0;
        if (k + 1 < wb) sources[count++] = suffixes[k];
        if (k > 0) sources[count++] = previous;
        if (count == 0) sources[count++] = core;
        const simd::WindowTerm term{sources, count, reach + 1, slack(sources, count)};
        unsigned char* dst = job.output(b0 + k, s0);
        if (any)
          simd::any_true_windows(&term, 1, dst, n);
        else
          simd::all_true_windows(&term, 1, dst, n);
      }
    }
  }
  memory->deallocate(arena, arena_bytes, kCacheLineBytes);
}

}  // namespace tavmorphop

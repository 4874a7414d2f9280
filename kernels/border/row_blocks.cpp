#include "border/row_blocks.h"

#include <algorithm>

#include "short_copy.h"
#include "simd/byte_tiles.h"

namespace tavmorphop {
namespace {

// An odd number of cache lines per row: the sweeps walk the block down its
// columns, and rows a power of two apart would all fall into one cache set.
std::size_t row_stride(std::uint32_t width) {
  return ((std::size_t{width} + 63) / 64 | 1) * 64;
}

// Columns this far ahead are prefetched: the sweep's addresses are known,
// and each column's border rows are a miss otherwise, often in another
// core's cache, where the interior pass just wrote them.
constexpr std::uint32_t kPrefetchColumns = 24;

// The sweeps move tiles of 16 columns by 16 rows (8 rows for the rows left
// below a range's full tiles, when that many are enough), transposed in
// vector registers; the columns left over at the right, byte by byte.
constexpr std::uint32_t kTile = simd::kTileBytes;
// Fewer rows than this below a range's full tiles go byte by byte: a tile
// costs its loads, stores and transposition whatever its height.
constexpr std::uint32_t kMinPartialTile = 3;

}  // namespace

PlacedRows::PlacedRows(std::initializer_list<RowRange> ranges) {
  for (const RowRange& range : ranges) {
    if (range.first >= range.end) continue;
    this->ranges.push_back({range, height});
    height += range.end - range.first;
  }
}

ColumnRows::ColumnRows(std::initializer_list<RowRange> ranges, std::uint32_t first_col,
                       std::uint32_t end_col)
    : placed_(ranges),
      first_col_(first_col),
      end_col_(end_col),
      bytes_(new unsigned char[std::size_t{placed_.height} * (end_col - first_col)]) {}

void ColumnRows::save(const unsigned char* image, std::uint32_t rows, std::uint32_t first,
                      std::uint32_t end) {
  for (std::uint32_t c = first; c < end; ++c) {
    unsigned char* column = bytes_.get() + std::size_t{c - first_col_} * placed_.height;
    const unsigned char* source = image + std::size_t{c} * rows;
    for (const PlacedRows::Placed& placed : placed_.ranges)
      copy_short(column + placed.start, source + placed.range.first,
                 placed.range.end - placed.range.first);
  }
}

RowBlocks::RowBlocks(std::initializer_list<RowRange> ranges, std::uint32_t first_col,
                     std::uint32_t end_col)
    : placed_(ranges),
      first_col_(first_col),
      width_(end_col - first_col),
      stride_(row_stride(width_)),
      bytes_(placed_.height * stride_, 0) {}

RowBlocks::RowBlocks(const ColumnRows& saved)
    : placed_(saved.placed_),
      first_col_(saved.first_col_),
      width_(saved.end_col_ - saved.first_col_),
      stride_(row_stride(width_)),
      bytes_(placed_.height * stride_, 0) {
  load_from(saved.bytes_.get(), placed_.height, true);
}

unsigned char* RowBlocks::at(std::uint32_t r, std::uint32_t c) {
  for (const PlacedRows::Placed& placed : placed_.ranges) {
    if (r >= placed.range.first && r < placed.range.end)
      return bytes_.data() + (placed.start + (r - placed.range.first)) * stride_ + (c - first_col_);
  }
  return nullptr;  // not reached: callers ask only for rows of the ranges
}

// Visits the ranges' rows column tile by column tile: tile(index, block, lo,
// hi) for each tile, whose 16 columns start at source index `index` and hold
// the range's rows at bytes [lo, hi) of the 16 bytes the tile covers in each
// column (8 when hi <= 8), block pointing at the block's row for byte lo;
// cell(index, byte) for each element outside tiles. The rows left below a
// range's full tiles make a tile of their own when there are enough of them,
// moved up as far as needed to end inside their column.
template <typename Tile, typename Cell>
void RowBlocks::sweep(const unsigned char* source, std::uint32_t column_stride, bool packed,
                      Tile&& tile, Cell&& cell) {
  // Ranges too short for tiles go byte by byte in steps of 8 columns, which
  // measured faster than 16 there.
  bool tiles = false;
  for (const PlacedRows::Placed& placed : placed_.ranges)
    tiles = tiles || placed.range.end - placed.range.first >= kMinPartialTile;
  const std::uint32_t step = tiles ? kTile : kTile / 2;
  const std::size_t first_col = packed ? 0 : first_col_;
  const auto first_row = [&](const PlacedRows::Placed& placed) {
    return packed ? static_cast<std::uint32_t>(placed.start) : placed.range.first;
  };
  for (std::uint32_t c = 0; c < width_; c += step) {
    const std::uint32_t columns = std::min(step, width_ - c);
    for (std::uint32_t j = c + kPrefetchColumns; j < c + kPrefetchColumns + columns; ++j) {
      if (j >= width_) break;
      const std::size_t ahead = (first_col + j) * column_stride;
      for (const PlacedRows::Placed& placed : placed_.ranges)
        __builtin_prefetch(source + ahead + first_row(placed));
    }
    for (const PlacedRows::Placed& placed : placed_.ranges) {
      unsigned char* block = bytes_.data() + placed.start * stride_ + c;
      const std::size_t column = (first_col + c) * column_stride;
      const std::uint32_t first = first_row(placed);
      const std::uint32_t height = placed.range.end - placed.range.first;
      std::uint32_t r = 0;
      if (columns == kTile) {
        for (; r + kTile <= height; r += kTile)
          tile(column + first + r, block + r * stride_, 0, kTile);
        const std::uint32_t left = height - r;
        const std::uint32_t covers = left <= kTile / 2 ? kTile / 2 : kTile;
        if (left >= kMinPartialTile && column_stride >= covers) {
          const std::uint32_t lo = std::min(first + r, column_stride - covers);
          tile(column + lo, block + r * stride_, first + r - lo, first + height - lo);
          r = height;
        }
      }
      for (; r < height; ++r) {
        for (std::uint32_t j = 0; j < columns; ++j)
          cell(column + std::size_t{j} * column_stride + first + r, block[r * stride_ + j]);
      }
    }
  }
}

void RowBlocks::load(const unsigned char* image, std::uint32_t rows) {
  load_from(image, rows, false);
}

void RowBlocks::load_from(const unsigned char* source, std::uint32_t column_stride, bool packed) {
  sweep(
      source, column_stride, packed,
      [&](std::size_t index, unsigned char* block, std::uint32_t lo, std::uint32_t hi) {
        simd::load_tile(source + index, column_stride, lo, hi, block, stride_);
      },
      [&](std::size_t index, unsigned char& byte) { byte = source[index]; });
}

void RowBlocks::store(unsigned char* image, std::uint32_t rows, bool or_into) {
  sweep(
      image, rows, false,
      [&](std::size_t index, unsigned char* block, std::uint32_t lo, std::uint32_t hi) {
        simd::store_tile(block, stride_, lo, hi, or_into, image + index, rows);
      },
      // OR-ing in a 0 leaves the byte as it is, and a 1 makes it 1 whatever
      // it held: the image is only written, never read, which spares the
      // wait for each column's cache line.
      [&](std::size_t index, unsigned char& byte) {
        if (!or_into)
          image[index] = byte != 0 ? 1 : 0;
        else if (byte != 0)
          image[index] = 1;
      });
}

}  // namespace tavmorphop

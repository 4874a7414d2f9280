#include "row_blocks.h"

#include <algorithm>
#include <bit>
#include <cstring>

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

// The sweeps move tiles of 8 rows by 8 columns through eight 8-byte words,
// which needs the words' bytes in memory order (a little-endian machine);
// the rest, and everything on other machines, byte by byte.
constexpr std::uint32_t kTile = 8;
constexpr bool kTiles = std::endian::native == std::endian::little;
// Fewer rows than this below a range's full tiles go byte by byte: a tile
// costs its eight loads and stores per column whatever its height.
constexpr std::uint32_t kMinPartialTile = 3;

// Bytes [lo, hi) of a word set, the others clear.
std::uint64_t byte_range(std::uint32_t lo, std::uint32_t hi) {
  const std::uint64_t below_hi =
      hi >= kTile ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * hi)) - 1;
  const std::uint64_t below_lo = (std::uint64_t{1} << (8 * lo)) - 1;
  return below_hi & ~below_lo;
}

// Word i's byte j becomes word j's byte i: swaps of ever larger sub-blocks
// (single bytes, pairs, quadruples) across the diagonal.
void transpose(std::uint64_t (&w)[kTile]) {
  const auto swap = [&](int a, int b, int shift, std::uint64_t mask) {
    const std::uint64_t t = ((w[a] >> shift) ^ w[b]) & mask;
    w[b] ^= t;
    w[a] ^= t << shift;
  };
  for (const int a : {0, 2, 4, 6}) swap(a, a + 1, 8, 0x00FF00FF00FF00FFu);
  for (const int a : {0, 1, 4, 5}) swap(a, a + 2, 16, 0x0000FFFF0000FFFFu);
  for (const int a : {0, 1, 2, 3}) swap(a, a + 4, 32, 0x00000000FFFFFFFFu);
}

// Each byte 1 where it is nonzero, else 0: bit 0 of every byte collects the
// byte's other bits (what the shifts bring in from the next byte up lands
// above bit 0 and is masked off).
std::uint64_t nonzero_bytes(std::uint64_t x) {
  x |= x >> 4;
  x |= x >> 2;
  x |= x >> 1;
  return x & 0x0101010101010101u;
}

}  // namespace

RowBlocks::RowBlocks(std::initializer_list<RowRange> ranges, std::uint32_t first_col,
                     std::uint32_t end_col)
    : first_col_(first_col), width_(end_col - first_col), stride_(row_stride(width_)) {
  std::size_t height = 0;
  for (const RowRange& range : ranges) {
    if (range.first >= range.end) continue;
    ranges_.push_back({range, height});
    height += range.end - range.first;
  }
  bytes_.assign(height * stride_, 0);
}

unsigned char* RowBlocks::at(std::uint32_t r, std::uint32_t c) {
  for (const Placed& placed : ranges_) {
    if (r >= placed.range.first && r < placed.range.end)
      return bytes_.data() + (placed.start + (r - placed.range.first)) * stride_ + (c - first_col_);
  }
  return nullptr;  // not reached: callers ask only for rows of the ranges
}

// Visits the ranges' rows column tile by column tile: tile(index, block, lo,
// hi) for each tile, whose eight words start at image index `index` in eight
// columns and hold the range's rows at word bytes [lo, hi), block pointing at
// the block's row for byte lo; cell(index, byte) for each element outside
// tiles. The rows left below a range's full tiles make a tile of their own
// when there are enough of them, its words moved up as far as needed to end
// inside their column.
template <typename Tile, typename Cell>
void RowBlocks::sweep(const unsigned char* image, std::uint32_t rows, Tile&& tile, Cell&& cell) {
  for (std::uint32_t c = 0; c < width_; c += kTile) {
    const std::uint32_t columns = std::min(kTile, width_ - c);
    for (std::uint32_t j = c + kPrefetchColumns; j < c + kPrefetchColumns + columns; ++j) {
      if (j >= width_) break;
      const std::size_t ahead = std::size_t{first_col_ + j} * rows;
      for (const Placed& placed : ranges_) __builtin_prefetch(image + ahead + placed.range.first);
    }
    for (const Placed& placed : ranges_) {
      unsigned char* block = bytes_.data() + placed.start * stride_ + c;
      const std::size_t column = std::size_t{first_col_ + c} * rows;
      const std::uint32_t first = placed.range.first;
      const std::uint32_t height = placed.range.end - first;
      std::uint32_t r = 0;
      if (kTiles && columns == kTile) {
        for (; r + kTile <= height; r += kTile)
          tile(column + first + r, block + r * stride_, 0, kTile);
        if (height - r >= kMinPartialTile && rows >= kTile) {
          const std::uint32_t lo = std::min(first + r, rows - kTile);
          tile(column + lo, block + r * stride_, first + r - lo, first + height - lo);
          r = height;
        }
      }
      for (; r < height; ++r) {
        for (std::uint32_t j = 0; j < columns; ++j)
          cell(column + std::size_t{j} * rows + first + r, block[r * stride_ + j]);
      }
    }
  }
}

void RowBlocks::load(const unsigned char* image, std::uint32_t rows) {
  sweep(
      image, rows,
      [&](std::size_t index, unsigned char* block, std::uint32_t lo, std::uint32_t hi) {
        std::uint64_t w[kTile];
        for (std::uint32_t j = 0; j < kTile; ++j)
          std::memcpy(&w[j], image + index + std::size_t{j} * rows, sizeof w[j]);
        transpose(w);
        for (std::uint32_t i = lo; i < hi; ++i)
          std::memcpy(block + (i - lo) * stride_, &w[i], sizeof w[i]);
      },
      [&](std::size_t index, unsigned char& byte) { byte = image[index]; });
}

void RowBlocks::store(unsigned char* image, std::uint32_t rows, bool or_into) {
  sweep(
      image, rows,
      [&](std::size_t index, unsigned char* block, std::uint32_t lo, std::uint32_t hi) {
        std::uint64_t w[kTile] = {};
        for (std::uint32_t i = lo; i < hi; ++i)
          std::memcpy(&w[i], block + (i - lo) * stride_, sizeof w[i]);
        transpose(w);
        // The bytes of the range within each word; the others are written
        // back as they were.
        const std::uint64_t range = byte_range(lo, hi);
        for (std::uint32_t j = 0; j < kTile; ++j) {
          unsigned char* target = image + index + std::size_t{j} * rows;
          std::uint64_t old = 0;
          if (or_into || range != ~std::uint64_t{0}) std::memcpy(&old, target, sizeof old);
          const std::uint64_t value = nonzero_bytes(w[j] | (or_into ? old : 0));
          const std::uint64_t merged = (value & range) | (old & ~range);
          std::memcpy(target, &merged, sizeof merged);
        }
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

// Rows of a column-major image moved into a block where each row lies
// contiguous, so that vector code runs along the rows, and moved back.
#ifndef TAVMORPHOP_KERNELS_ROW_BLOCKS_H
#define TAVMORPHOP_KERNELS_ROW_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

namespace tavmorphop {

// Rows [first, end).
struct RowRange {
  std::uint32_t first;
  std::uint32_t end;
};

// Where each non-empty range of rows lies in a block that holds them one
// after the other, and the block's height.
struct PlacedRows {
  struct Placed {
    RowRange range;
    std::size_t start;  // first row of the range within the block
  };

  explicit PlacedRows(std::initializer_list<RowRange> ranges);

  std::vector<Placed> ranges;
  std::uint32_t height = 0;
};

// Some rows of columns [first_col, end_col) copied column by column: each
// column's rows lie one after the other, range after range. The interior
// pieces of a two-dimensional call on a large image save the input rows that
// the border pass will read, for their own columns, while those columns are
// in their caches; the border pass then reads this copy in order instead of
// taking one or two cache and TLB misses per column in the image.
class ColumnRows {
 public:
  ColumnRows(std::initializer_list<RowRange> ranges, std::uint32_t first_col,
             std::uint32_t end_col);

  // Copies the rows of columns [first, end) from an image of `rows` rows.
  // Pieces call it at the same time for disjoint columns.
  void save(const unsigned char* image, std::uint32_t rows, std::uint32_t first, std::uint32_t end);

 private:
  friend class RowBlocks;

  PlacedRows placed_;
  std::uint32_t first_col_;
  std::uint32_t end_col_;
  // Left uninitialized: the saves write every byte before the border pass
  // reads any.
  std::unique_ptr<unsigned char[]> bytes_;
};

// Some rows of columns [first_col, end_col), stored one row after the other.
// The rows come in ranges (above and below the interior) that are moved to
// and from the image in one sweep over the columns: the border rows of a
// column are far apart in memory from those of the next column, so each
// sweep costs a cache and TLB miss per column.
class RowBlocks {
 public:
  // The block starts zeroed. Empty ranges are left out.
  RowBlocks(std::initializer_list<RowRange> ranges, std::uint32_t first_col, std::uint32_t end_col);
  // The rows and columns that `saved` holds, with its bytes.
  explicit RowBlocks(const ColumnRows& saved);

  // Copies the ranges' rows from an image of `rows` rows.
  void load(const unsigned char* image, std::uint32_t rows);

  // Pointer to (r, c); r must lie in one of the ranges.
  unsigned char* at(std::uint32_t r, std::uint32_t c);

  // The image becomes 1 where it or the block is nonzero (or_into), or the
  // block reduced to 0 and 1.
  void store(unsigned char* image, std::uint32_t rows, bool or_into);

 private:
  // Visits the ranges' rows of a column-major source whose columns lie
  // `column_stride` apart: the image (packed false), or a copy of the
  // block's columns with the ranges one after the other (packed true).
  template <typename Tile, typename Cell>
  void sweep(const unsigned char* source, std::uint32_t column_stride, bool packed, Tile&& tile,
             Cell&& cell);
  void load_from(const unsigned char* source, std::uint32_t column_stride, bool packed);

  PlacedRows placed_;
  std::uint32_t first_col_;
  std::uint32_t width_;
  std::size_t stride_;
  std::vector<unsigned char> bytes_;
};

}  // namespace tavmorphop

#endif

// Rows of a column-major image moved into a block where each row lies
// contiguous, so that vector code runs along the rows, and moved back.
#ifndef TAVMORPHOP_KERNELS_ROW_BLOCKS_H
#define TAVMORPHOP_KERNELS_ROW_BLOCKS_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tavmorphop {

// Rows [first, end).
struct RowRange {
  std::uint32_t first;
  std::uint32_t end;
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

  // Pointer to (r, c); r must lie in one of the ranges.
  unsigned char* at(std::uint32_t r, std::uint32_t c);

  // Copies the ranges' rows from an image of `rows` rows.
  void load(const unsigned char* image, std::uint32_t rows);
  // The image becomes 1 where it or the block is nonzero (or_into), or the
  // block reduced to 0 and 1.
  void store(unsigned char* image, std::uint32_t rows, bool or_into);

 private:
  struct Placed {
    RowRange range;
    std::size_t start;  // first row of the range within the block
  };

  template <typename Tile, typename Cell>
  void sweep(const unsigned char* image, std::uint32_t rows, Tile&& tile, Cell&& cell);

  std::uint32_t first_col_;
  std::uint32_t width_;
  std::size_t stride_;
  std::vector<Placed> ranges_;
  std::vector<unsigned char> bytes_;
};

}  // namespace tavmorphop

#endif

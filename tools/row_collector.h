// Collects an image row by row, in the order files store it, plane after
// plane, and lays it out column-major at the end. Rows are kept in blocks as
// they arrive, so memory grows with the rows actually decoded and never with
// what a header claims.
#ifndef MORPHOP_ROW_COLLECTOR_H
#define MORPHOP_ROW_COLLECTOR_H

#include <vector>

#include "image.h"

namespace morphop {

class RowCollector {
 public:
  // Checks rows by cols against the options' pixel limit (throws Error
  // naming `what`) and reports each row to their progress line.
  RowCollector(std::uint64_t rows, std::uint64_t cols, const char* what,
               const ReadOptions& options);

  std::uint32_t rows() const { return rows_; }
  std::uint32_t cols() const { return cols_; }

  // Starts the next plane; the previous one must be complete. Throws Error
  // when the planes so far exceed the pixel limit.
  void begin_plane();

  // Room for the next row's cols() elements, to be set to 0 or 1; valid
  // until the next call.
  unsigned char* next_row();

  // {rows, cols} for one plane, {rows, cols, planes} for more.
  Image finish();

 private:
  struct Block {
    std::uint32_t plane;
    std::uint32_t first_row;
    std::uint32_t filled_rows;
    Bytes rows;
  };

  std::uint32_t rows_;
  std::uint32_t cols_;
  const char* what_;
  std::uint64_t max_pixels_;
  Progress* progress_;
  std::uint32_t planes_ = 0;
  std::uint32_t rows_in_plane_ = 0;
  std::vector<Block> blocks_;
};

}  // namespace morphop

#endif

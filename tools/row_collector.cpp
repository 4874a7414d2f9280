#include "row_collector.h"

#include <algorithm>

#include "error.h"
#include "progress.h"

namespace morphop {
namespace {

// Rows per block: enough that the transposition reads a cache line's worth
// of each row at once, few enough that a block of a wide image stays small.
constexpr std::uint32_t kBlockRows = 64;

}  // namespace

RowCollector::RowCollector(std::uint64_t rows, std::uint64_t cols, const char* what,
                           const ReadOptions& options)
    : what_(what), max_pixels_(options.max_pixels), progress_(options.progress) {
  const Sizes size = checked_sizes({rows, cols}, what, max_pixels_);
  rows_ = size[0];
  cols_ = size[1];
}

void RowCollector::begin_plane() {
  if (planes_ > 0 && rows_in_plane_ != rows_)
    throw Error(std::string(what_) + ": plane incomplete");
  checked_sizes({rows_, cols_, std::uint64_t{planes_} + 1}, what_, max_pixels_);
  ++planes_;
  rows_in_plane_ = 0;
  if (progress_ != nullptr) progress_->restart(rows_);
}

unsigned char* RowCollector::next_row() {
  if (blocks_.empty() || blocks_.back().plane + 1 != planes_ ||
      blocks_.back().filled_rows == kBlockRows) {
    const std::uint32_t rows = std::min(kBlockRows, rows_ - rows_in_plane_);
    blocks_.push_back({planes_ - 1, rows_in_plane_, 0, Bytes(std::uint64_t{rows} * cols_)});
  }
  Block& block = blocks_.back();
  ++rows_in_plane_;
  if (progress_ != nullptr) progress_->advance();
  return block.rows.data() + std::uint64_t{block.filled_rows++} * cols_;
}

Image RowCollector::finish() {
  if (planes_ == 0 || rows_in_plane_ != rows_)
    throw Error(std::string(what_) + ": plane incomplete");
  Image image;
  image.size = {rows_, cols_};
  if (planes_ > 1) image.size.push_back(planes_);
  image.data.resize(element_count(image.size));
  const std::uint64_t plane_elements = std::uint64_t{rows_} * cols_;
  for (Block& block : blocks_) {
    copy_matrix(block.rows.data(), {cols_, 1},
                image.data.data() + block.plane * plane_elements + block.first_row, {1, rows_},
                block.filled_rows, cols_);
    Bytes().swap(block.rows);  // the image takes the place of the blocks as it fills
  }
  blocks_.clear();
  return image;
}

}  // namespace morphop

// A rectangle of a column-major image that oneTBB can divide into blocks of
// whole columns, and the walk over its elements.
#ifndef TAVMORPHOP_PARALLEL_SPLITTABLE_SUBREGION_WRAPPER_H
#define TAVMORPHOP_PARALLEL_SPLITTABLE_SUBREGION_WRAPPER_H

#include <oneapi/tbb/blocked_range.h>

#include <cstdint>

namespace quel {

template <typename T>
class SplittableSubregionWrapper {
  // Walks the subregion column by column, each column top to bottom. The walk
  // runs while the iterator is below end(); it never tests for equality, since
  // the step after the last element passes end() unless the subregion spans
  // whole columns or that step would pass 2^32 - 1. `Reference` is the
  // element type operator[] gives for it.
  template <typename Reference>
  class Iterator {
   public:
    Iterator(const SplittableSubregionWrapper* owner, std::uint32_t index)
        : owner(owner), index(index), rowsLeft(owner->subRows - 1) {}

    // One test, one addition and one decrement per step; no division.
    Iterator& operator++() {
      if (rowsLeft != 0) {
        ++index;
        --rowsLeft;
      } else {
        // A column step past 2^32 - 1 can only leave the image's last
        // column, so it lands on end() instead of wrapping below it.
        const std::uint64_t next = std::uint64_t{index} + owner->columnStep;
        index = next > UINT32_MAX ? index + 1 : static_cast<std::uint32_t>(next);
        rowsLeft = owner->subRows - 1;
      }
      return *this;
    }
    friend bool operator<(const Iterator& a, const Iterator& b) { return a.index < b.index; }

    const SplittableSubregionWrapper* owner;
    std::uint32_t index;     // linear index in the whole image
    std::uint32_t rowsLeft;  // rows of this column still below the current one
  };

 public:
  using iterator = Iterator<T&>;
  using const_iterator = Iterator<const T&>;

  SplittableSubregionWrapper(T* data, std::uint32_t numRows, std::uint32_t numCols,
                             std::uint32_t subRows, std::uint32_t subCols, std::uint32_t firstRow,
                             std::uint32_t firstCol, std::uint32_t grainSize)
      : data(data),
        numRows(numRows),
        numCols(numCols),
        subRows(subRows),
        subCols(subCols),
        firstRow(firstRow),
        firstCol(firstCol),
        columnStep(numRows - subRows + 1),
        grainSize(grainSize) {}

  // This range keeps the left columns (the larger half when their count is
  // odd); the new one takes the right columns. Rows are never divided.
  SplittableSubregionWrapper(SplittableSubregionWrapper& r, tbb::split)
      : data(r.data),
        numRows(r.numRows),
        numCols(r.numCols),
        subRows(r.subRows),
        subCols(r.subCols / 2),
        firstRow(r.firstRow),
        firstCol(0),
        columnStep(r.columnStep),
        grainSize(r.grainSize) {
    r.subCols -= subCols;
    firstCol = r.firstCol + r.subCols;
  }

  bool empty() const { return subRows == 0 || subCols == 0; }
  // The product wraps in 32 bits like every index of the image.
  bool is_divisible() const {
    return subCols > 1 && static_cast<std::uint32_t>(subRows * subCols) > grainSize;
  }

  iterator begin() const { return iterator(this, first_index()); }
  iterator end() const { return iterator(this, end_index()); }
  const_iterator cbegin() const { return const_iterator(this, first_index()); }
  const_iterator cend() const { return const_iterator(this, end_index()); }

  // Any element of the whole image, so that a body reaches neighbors outside
  // its own piece. The wrapper is a view: a const wrapper still gives access.
  T& operator[](std::uint32_t index) const { return data[index]; }
  T& operator[](const iterator& it) const { return data[it.index]; }
  const T& operator[](const const_iterator& it) const { return data[it.index]; }

  T* data;
  std::uint32_t numRows;
  std::uint32_t numCols;  // carried through splits; no operation reads it
  std::uint32_t subRows;
  std::uint32_t subCols;
  std::uint32_t firstRow;
  std::uint32_t firstCol;
  std::uint32_t columnStep;  // from the last subregion row of a column to the first of the next
  std::uint32_t grainSize;   // element count up to which the subregion is not divided

 private:
  std::uint32_t first_index() const { return firstCol * numRows + firstRow; }
  // One past the last element of the last column.
  std::uint32_t end_index() const {
    return (firstCol + subCols - 1) * numRows + firstRow + subRows;
  }
};

}  // namespace quel

#endif

// The splittable subregion ranges: walk order, split rule, divisibility, and a
// real parallel loop that must visit every element of the subregion once.
#include <gtest/gtest.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/partitioner.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "splittable_pair.h"
#include "splittable_subregion_wrapper.h"

namespace {

using Wrapper = quel::SplittableSubregionWrapper<unsigned char>;
using Pair = quel::SplittablePair<Wrapper, Wrapper>;

// Collects the linear indices that a range visits. The loop has to test with < rather than !=,
// since the step from the last element can jump past end().
std::vector<std::uint32_t> walk(const Wrapper& w) {
  std::vector<std::uint32_t> visited;
  for (auto it = w.cbegin(); it < w.cend(); ++it) visited.push_back(it.index);
  return visited;
}

TEST(SplittableSubregionWrapper, WalksColumnByColumnWithinTheSubregion) {
  std::vector<unsigned char> image(4 * 4);
  const Wrapper w(image.data(), 4, 4, 2, 3, 1, 1, 1000);
  // Going from the last row of one column to the first row of the next adds 4 - 2 + 1 = 3, here
  // from 6 to 9.
  EXPECT_EQ(w.columnStep, 3u);
  EXPECT_EQ(w.begin().index, 5u);
  // One past the last element, which lies at row 2 of column 3: 2 + 3 * 4 + 1 = 15.
  EXPECT_EQ(w.end().index, 15u);
  EXPECT_EQ(walk(w), (std::vector<std::uint32_t>{5, 6, 9, 10, 13, 14}));
  auto it = w.begin();
  for (int step = 0; step < 6; ++step) ++it;
  EXPECT_EQ(it.index, 17u);  // the step after the last element passes end()

  // Whole columns: a run of consecutive indices ending exactly on end().
  const Wrapper whole(image.data(), 4, 4, 4, 2, 0, 1, 1000);
  // With all 4 rows taken the step is 4 - 4 + 1 = 1, so crossing into a new column is like any
  // other increment.
  EXPECT_EQ(whole.columnStep, 1u);
  EXPECT_EQ(walk(whole), (std::vector<std::uint32_t>{4, 5, 6, 7, 8, 9, 10, 11}));
}

// Walks `w` by its iterators, checking each index against the one computed
// in 64 bits, and stops after one element more than the subregion holds.
void expect_walk_in_order(const Wrapper& w) {
  const std::uint64_t count = std::uint64_t{w.subRows} * w.subCols;
  std::uint64_t visited = 0;
  auto it = w.cbegin();
  for (; it < w.cend() && visited <= count; ++it, ++visited) {
    const std::uint64_t col = w.firstCol + visited / w.subRows;
    const std::uint64_t row = w.firstRow + visited % w.subRows;
    ASSERT_EQ(it.index, col * w.numRows + row) << "element " << visited;
  }
  EXPECT_EQ(visited, count);
  EXPECT_GE(it.index, w.cend().index) << "the step after the last element";
}

// Subregions that reach the last column of images of nearly 2^32 elements,
// walked by iterator arithmetic alone over an image that is never allocated:
// the walk visits each element once, in order, and the step after the last
// element does not fall back below end().
TEST(SplittableSubregionWrapper, WalkNeverWrapsNearTwoToThe32) {
  const struct {
    const char* name;
    std::uint32_t rows, cols, sub_rows, sub_cols, first_row, first_col;
  } kCases[] = {
      // The step after the last element would pass 2^32 and wrap to 2704.
      {"rows below the middle", 100000, 42949, 20000, 2, 70000, 42947},
      // One column of 2^32 - 1 rows, the subregion in its lower half.
      {"one tall column", 4294967295u, 1, 1000, 1, 2147483648u, 0},
      // An interior one row in from the edge: the step stays below 2^32.
      {"interior of 65536 by 65535", 65536, 65535, 65534, 3, 1, 65532},
      // Whole columns up to the last element of the image.
      {"whole last columns", 65536, 65535, 65536, 2, 0, 65533},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    expect_walk_in_order(
        Wrapper(nullptr, c.rows, c.cols, c.sub_rows, c.sub_cols, c.first_row, c.first_col, 1000));
  }
}

// Indices count from the start of the image, not of the subregion, so 5 is row 1 of column 1. The
// range is const and still writes: constness covers the view, not the elements.
TEST(SplittableSubregionWrapper, ElementAccessReachesTheWholeImage) {
  std::vector<unsigned char> image(4 * 4, 0);
  const Wrapper w(image.data(), 4, 4, 2, 2, 1, 1, 1000);
  w[0] = 9;  // outside the subregion
  w[w.begin()] = 7;
  EXPECT_EQ(image[0], 9);
  EXPECT_EQ(image[5], 7);
  EXPECT_EQ(w[w.cbegin()], 7);
}

TEST(SplittableSubregionWrapper, SplitKeepsTheLargerLeftHalf) {
  const struct {
    std::uint32_t first_col, cols;
    std::uint32_t left_cols, right_first_col, right_cols;
  } kCases[] = {
      {1, 5, 3, 4, 2},  // columns 1-3 stay, 4-5 go
      {0, 4, 2, 2, 2},
      {7, 2, 1, 8, 1},
      {2, 9, 5, 7, 4},
  };
  std::vector<unsigned char> image(16 * 20);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cols);
    Wrapper left(image.data(), 16, 20, 6, c.cols, 3, c.first_col, 10);
    // The splitting constructor shrinks its argument in place, so left has to be non-const and is
    // checked after the call. Of 5 columns from column 1 on, left keeps 3 and right starts at 1 +
    // 3 = 4.
    const Wrapper right(left, tbb::split());
    EXPECT_EQ(left.firstCol, c.first_col);
    EXPECT_EQ(left.subCols, c.left_cols);
    EXPECT_EQ(right.firstCol, c.right_first_col);
    EXPECT_EQ(right.subCols, c.right_cols);
    // The cast gives both pointers the same type, which deducing the braced list requires.
    for (const Wrapper* w : {static_cast<const Wrapper*>(&left), &right}) {
      EXPECT_EQ(w->subRows, 6u);
      EXPECT_EQ(w->firstRow, 3u);
      EXPECT_EQ(w->columnStep, 11u);
      EXPECT_EQ(w->numCols, 20u);
      EXPECT_EQ(w->grainSize, 10u);
      EXPECT_EQ(w->data, image.data());
    }
  }
}

TEST(SplittableSubregionWrapper, DivisibleOnlyAboveTheGrainWithTwoColumns) {
  const struct {
    std::uint32_t rows, cols;
    bool divisible;
  } kCases[] = {
      {100000, 1, false},  // one column is never divided
      {500, 2, false},     // 1000 elements: not above the grain
      {501, 2, true},     {1, 1001, true}, {0, 5000, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.rows << " x " << c.cols);
    const Wrapper w(nullptr, c.rows, c.cols, c.rows, c.cols, 0, 0, 1000);
    EXPECT_EQ(w.is_divisible(), c.divisible);
  }
  // Just above the grain with 1002 elements, this range splits into one column on each side, which
  // ends the division.
  Wrapper two(nullptr, 501, 2, 501, 2, 0, 0, 1000);
  const Wrapper second(two, tbb::split());
  EXPECT_EQ(two.subCols, 1u);
  EXPECT_EQ(second.subCols, 1u);
  EXPECT_FALSE(two.is_divisible());
}

TEST(SplittablePair, EmptyWhenEitherRangeIsAndSplitsInLockstep) {
  std::vector<unsigned char> a(10 * 10), b(10 * 10);
  // Here the first range lacks rows, and below the second lacks columns, so neither a test of the
  // first range alone nor one of a single extent would pass.
  EXPECT_TRUE(
      Pair(Wrapper(a.data(), 10, 10, 0, 4, 1, 1, 1), Wrapper(b.data(), 10, 10, 3, 4, 1, 1, 1))
          .empty());
  EXPECT_TRUE(
      Pair(Wrapper(a.data(), 10, 10, 3, 4, 1, 1, 1), Wrapper(b.data(), 10, 10, 3, 0, 1, 1, 1))
          .empty());
  // Both ranges are cut at the same column: 7 columns from column 2 on become 4 and 3, the right
  // part starting at 2 + 4 = 6.
  Pair pair(Wrapper(a.data(), 10, 10, 3, 7, 1, 2, 1), Wrapper(b.data(), 10, 10, 3, 7, 1, 2, 1));
  EXPECT_FALSE(pair.empty());
  const Pair right(pair, tbb::split());
  EXPECT_EQ(pair.first.subCols, 4u);
  EXPECT_EQ(pair.second.subCols, 4u);
  EXPECT_EQ(right.first.firstCol, 6u);
  EXPECT_EQ(right.second.firstCol, 6u);
  EXPECT_EQ(right.first.data, a.data());
  EXPECT_EQ(right.second.data, b.data());
}

// Counts visits per element through a real parallel loop: every subregion
// element exactly once, nothing outside, input and output pieces matching.
template <typename Partitioner>
void expect_each_element_visited_once(std::uint32_t rows, std::uint32_t cols,
                                      std::uint32_t sub_rows, std::uint32_t sub_cols,
                                      std::uint32_t first_row, std::uint32_t first_col,
                                      std::uint32_t grain) {
  std::vector<unsigned char> in(rows * cols), out(rows * cols);
  // Pieces can run on several threads at once, so the counters are atomic. They start at zero by
  // value-initialization.
  std::vector<std::atomic<int>> visits(rows * cols);
  std::atomic<int> mismatched{0};
  const Pair pair(Wrapper(in.data(), rows, cols, sub_rows, sub_cols, first_row, first_col, grain),
                  Wrapper(out.data(), rows, cols, sub_rows, sub_cols, first_row, first_col, grain));
  // The call returns once all pieces have run, so the checks after it can read the counters from
  // this thread.
  tbb::parallel_for(
      pair,
      [&](const Pair& piece) {
        auto i = piece.first.cbegin();
        auto o = piece.second.begin();
        // Only the input's end is tested. The output iterator keeps pace as long as both ranges of
        // a piece have the same shape, which the index comparison checks.
        for (const auto e = piece.first.cend(); i < e; ++i, ++o) {
          if (i.index != o.index) ++mismatched;
          ++visits[i.index];
        }
      },
      Partitioner());
  EXPECT_EQ(mismatched.load(), 0);
  for (std::uint32_t c = 0; c < cols; ++c)
    for (std::uint32_t r = 0; r < rows; ++r) {
      const bool inside =
          r >= first_row && r < first_row + sub_rows && c >= first_col && c < first_col + sub_cols;
      ASSERT_EQ(visits[r + c * rows].load(), inside ? 1 : 0) << "row " << r << " column " << c;
    }
}

TEST(SplittablePair, ParallelLoopVisitsEveryElementOnce) {
  const struct {
    std::uint32_t rows, cols, sub_rows, sub_cols, first_row, first_col, grain;
  } kCases[] = {
      {40, 300, 38, 298, 1, 1, 1},  // finest split: single columns
      {40, 300, 38, 298, 1, 1, 50}, {7, 1000, 3, 997, 2, 1, 4},
      {64, 64, 64, 64, 0, 0, 1},  // whole image
      {5, 3, 1, 1, 2, 1, 1},      // a single element
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.rows << "x" << c.cols << " grain " << c.grain);
    // simple_partitioner divides until is_divisible() says no. With 38 rows and grain 50, two
    // columns hold 76 elements and are still divided, so that case also comes down to single
    // columns.
    expect_each_element_visited_once<tbb::simple_partitioner>(
        c.rows, c.cols, c.sub_rows, c.sub_cols, c.first_row, c.first_col, c.grain);
    // auto_partitioner may stop dividing earlier, depending on the load, so that pieces of several
    // columns, with the jumps between them, can be walked too.
    expect_each_element_visited_once<tbb::auto_partitioner>(c.rows, c.cols, c.sub_rows, c.sub_cols,
                                                            c.first_row, c.first_col, c.grain);
  }
}

}  // namespace

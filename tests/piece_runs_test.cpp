// The column runs a two-dimensional body derives from its neighbors' linear
// offsets, against runs built from the (row, column) offsets themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "interior/piece_runs.h"

namespace {

struct Offset {
  std::int32_t row;
  std::int32_t column;
};

// Maximal vertical runs of the offsets, from a sorted set.
std::vector<tavmorphop::ColumnRun> expected_runs(const std::vector<Offset>& offsets) {
  std::set<std::pair<std::int32_t, std::int32_t>> by_column;
  for (const Offset& o : offsets) by_column.insert({o.column, o.row});
  std::vector<tavmorphop::ColumnRun> runs;
  for (const auto& [column, row] : by_column) {
    if (!runs.empty() && runs.back().column == column && runs.back().last_row + 1 == row)
      runs.back().last_row = row;
    else
      runs.push_back({column, row, row});
  }
  return runs;
}

// Whether every neighbor of (r, c) lies in a rows-by-cols image.
bool all_inside(const std::vector<Offset>& offsets, std::int64_t r, std::int64_t c,
                std::uint32_t rows, std::uint32_t cols) {
  return std::all_of(offsets.begin(), offsets.end(), [&](const Offset& o) {
    return r + o.row >= 0 && r + o.row < rows && c + o.column >= 0 && c + o.column < cols;
  });
}

struct Geometry {
  std::uint32_t rows, cols;  // image
  std::int32_t reach_rows;   // offsets' rows in [-reach_rows, reach_rows]
  std::int32_t reach_cols;   // columns likewise
};

TEST(PieceRuns, MatchRunsOfTheOffsetsInEveryOrder) {
  // The second geometry has as many rows as the mask is tall: a run's last
  // row and the next column's first row are adjacent linear indices there.
  const Geometry geometries[] = {{40, 30, 4, 3}, {9, 12, 4, 2}, {64, 9, 1, 4}, {3, 20, 1, 1}};
  const unsigned seed = 20261222;
  std::mt19937 rng(seed);
  for (const Geometry& g : geometries) {
    for (int trial = 0; trial < 60; ++trial) {
      const double density = std::uniform_real_distribution<double>(0.1, 1.0)(rng);
      std::vector<Offset> offsets;
      for (std::int32_t c = -g.reach_cols; c <= g.reach_cols; ++c)
        for (std::int32_t r = -g.reach_rows; r <= g.reach_rows; ++r)
          if (std::bernoulli_distribution(density)(rng)) offsets.push_back({r, c});
      if (offsets.empty()) offsets.push_back({0, 0});
      const std::vector<tavmorphop::ColumnRun> expected = expected_runs(offsets);

      // Pieces starting at the interior's first element and further right.
      const auto first_row = static_cast<std::uint32_t>(g.reach_rows);
      for (std::uint32_t first_col = static_cast<std::uint32_t>(g.reach_cols);
           first_col + g.reach_cols < g.cols; first_col += 5) {
        std::vector<std::int32_t> linear;
        for (const Offset& o : offsets)
          linear.push_back(o.row + o.column * static_cast<std::int32_t>(g.rows));
        for (int order = 0; order < 3; ++order) {
          if (order == 1) std::reverse(linear.begin(), linear.end());
          if (order == 2) std::shuffle(linear.begin(), linear.end(), rng);
          unsigned char byte = 0;
          const tavmorphop::ByteSubregion piece(&byte, g.rows, g.cols, g.rows - 2 * first_row, 1,
                                                first_row, first_col, tavmorphop::kGrainSize);
          std::pmr::monotonic_buffer_resource memory;
          const tavmorphop::PieceRuns result = tavmorphop::piece_runs(linear, piece, &memory);
          const auto where = [&] {
            return testing::Message()
                   << "seed " << seed << ", image " << g.rows << "x" << g.cols << ", trial "
                   << trial << ", piece column " << first_col << ", order " << order;
          };
          ASSERT_EQ(result.runs.size(), expected.size()) << where();
          for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(result.runs[k].column, expected[k].column) << where() << ", run " << k;
            EXPECT_EQ(result.runs[k].first_row, expected[k].first_row) << where() << ", run " << k;
            EXPECT_EQ(result.runs[k].last_row, expected[k].last_row) << where() << ", run " << k;
          }
          const tavmorphop::ImageRect& reach = result.source;
          for (std::uint32_t r = 0; r < g.rows; ++r)
            EXPECT_EQ(r >= reach.first_row && r < reach.end_row,
                      all_inside(offsets, r, first_col, g.rows, g.cols))
                << where() << ", row " << r;
          for (std::uint32_t c = 0; c < g.cols; ++c)
            EXPECT_EQ(c >= reach.first_col && c < reach.end_col,
                      all_inside(offsets, first_row, c, g.rows, g.cols))
                << where() << ", column " << c;
        }
      }
    }
  }
}

}  // namespace

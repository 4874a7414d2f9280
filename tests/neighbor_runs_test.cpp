// The column runs a two-dimensional call's plan derives from the mask's
// description, against runs built from the mask's true elements directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory_resource>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "interior/neighbor_runs.h"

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
  std::uint32_t rows, cols;            // image
  std::uint32_t mask_rows, mask_cols;  // mask, centered at (n - 1) / 2
  std::uint32_t planes;                // of the mask: only its center plane reaches the image
};

TEST(NeighborRuns, MatchRunsOfTheMasksTrueElements) {
  // Even and odd sizes, a mask as tall as the image, one of a single column,
  // and masks of three planes whose other planes never reach a plane image.
  const Geometry geometries[] = {{40, 30, 9, 7, 1}, {9, 12, 9, 5, 1},  {64, 9, 3, 9, 1},
                                 {3, 20, 3, 3, 1},  {30, 30, 6, 4, 1}, {25, 25, 5, 1, 1},
                                 {20, 20, 5, 5, 3}, {16, 16, 4, 3, 2}};
  const unsigned seed = 20270103;
  std::mt19937 rng(seed);
  for (const Geometry& g : geometries) {
    for (int trial = 0; trial < 60; ++trial) {
      const double density = std::uniform_real_distribution<double>(0.1, 1.0)(rng);
      const std::uint32_t count = g.mask_rows * g.mask_cols * g.planes;
      std::vector<unsigned char> mask(count);
      for (auto& m : mask) m = std::bernoulli_distribution(density)(rng) ? 1 : 0;
      const std::int32_t center_row = (static_cast<std::int32_t>(g.mask_rows) - 1) / 2;
      const std::int32_t center_col = (static_cast<std::int32_t>(g.mask_cols) - 1) / 2;
      const std::uint32_t center_plane = (g.planes - 1) / 2;
      std::vector<Offset> offsets;
      for (std::uint32_t c = 0; c < g.mask_cols; ++c)
        for (std::uint32_t r = 0; r < g.mask_rows; ++r)
          if (mask[r + g.mask_rows * (c + g.mask_cols * center_plane)] != 0)
            offsets.push_back({static_cast<std::int32_t>(r) - center_row,
                               static_cast<std::int32_t>(c) - center_col});
      const std::vector<tavmorphop::ColumnRun> expected = expected_runs(offsets);

      const std::uint32_t sizes[3] = {g.mask_rows, g.mask_cols, g.planes};
      const unsigned dims = g.planes > 1 ? 3 : 2;
      const NeighborhoodDescription description(mask.data(), dims, sizes, CenterType::kMiddle);
      std::pmr::monotonic_buffer_resource memory;
      const tavmorphop::NeighborRuns result =
          tavmorphop::neighbor_runs(description, g.rows, g.cols, &memory);
      const auto where = [&] {
        return testing::Message() << "seed " << seed << ", image " << g.rows << "x" << g.cols
                                  << ", mask " << g.mask_rows << "x" << g.mask_cols << "x"
                                  << g.planes << ", trial " << trial;
      };
      ASSERT_EQ(result.runs.size(), expected.size()) << where();
      for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(result.runs[k].column, expected[k].column) << where() << ", run " << k;
        EXPECT_EQ(result.runs[k].first_row, expected[k].first_row) << where() << ", run " << k;
        EXPECT_EQ(result.runs[k].last_row, expected[k].last_row) << where() << ", run " << k;
      }
      const tavmorphop::ImageRect& source = result.source;
      for (std::uint32_t r = 0; r < g.rows; ++r)
        for (std::uint32_t c = 0; c < g.cols; ++c)
          ASSERT_EQ(r >= source.first_row && r < source.end_row && c >= source.first_col &&
                        c < source.end_col,
                    all_inside(offsets, r, c, g.rows, g.cols))
              << where() << ", element " << r << ", " << c;
    }
  }
}

}  // namespace

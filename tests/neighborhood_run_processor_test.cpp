// The run-based clipping of the neighborhood services against the definition,
// for every run along each dimension, for the neighborhood and for its
// reflection: every neighbor inside the image at some position of the run
// lies in exactly one reported line, each line's neighbors are all inside
// somewhere, and a line's two end neighbors are clipped exactly and bound
// where its neighbors are inside and where they land.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "reference.h"
#include "tavnhood/neighborhood_description.h"
#include "tavnhood/neighborhood_run_processor.h"

namespace {

using Sizes = std::vector<unsigned int>;

// Subscripts of a linear index over `size`, first dimension fastest.
std::vector<std::int64_t> subscripts_of(std::uint32_t index, const Sizes& size) {
  // Each remainder is the subscript along one dimension and the quotient carries the rest on:
  // index 7 over {3, 4} gives 7 % 3 = 1, then 2 % 4 = 2, so (1, 2). An empty size gives no
  // subscripts.
  std::vector<std::int64_t> s;
  for (const unsigned int n : size) {
    s.push_back(index % n);
    index /= n;
  }
  return s;
}

// Works by brute force: each neighbor is tried at every position of every run, and the reported
// lines are compared with the result. The images stay tiny because starts, lengths, positions and
// neighbors multiply.
TEST(NeighborhoodRunProcessor, EveryRunMatchesTheDefinition) {
  const struct {
    Sizes mask_size;
    double density;
  } kMasks[] = {{{3, 3}, 1.0},    {{4, 2}, 0.7}, {{1, 5}, 1.0}, {{5, 1}, 0.6},
                {{2, 3, 2}, 0.8}, {{7, 6}, 0.5}, {{3}, 1.0},    {{}, 1.0}};
  const Sizes kImages[] = {{1, 1}, {1, 7}, {6, 1}, {3, 4}, {5, 6}, {9, 2}};
  // One generator serves all masks in turn, so inserting a mask or changing a size changes the
  // contents drawn for those after it.
  std::mt19937 rng(3);
  for (const auto& m : kMasks) {
    // Starting at 1 gives the mask without dimensions its single element.
    std::uint32_t mask_count = 1;
    for (const unsigned int n : m.mask_size) mask_count *= n;
    std::vector<unsigned char> mask(mask_count);
    std::bernoulli_distribution is_true(m.density);
    for (auto& b : mask) b = is_true(rng) ? 1 : 0;
    const NeighborhoodDescription description(mask.data(),
                                              static_cast<unsigned int>(m.mask_size.size()),
                                              m.mask_size.data(), CenterType::kMiddle);
    const std::size_t count = reference::true_offsets(mask, m.mask_size, 0).size();
    for (const Sizes& image : kImages) {
      // Sizes of 1 stand in for the dimensions the image lacks, so a 2x3x2 mask on a 3x4 image is
      // judged over {3, 4, 1}, where any nonzero offset along the third dimension is never inside.
      Sizes padded = image;
      while (padded.size() < m.mask_size.size()) padded.push_back(1);
      const std::size_t dims = padded.size();
      for (const NeighborhoodSide side :
           {NeighborhoodSide::kNeighbors, NeighborhoodSide::kReflection}) {
        const std::int64_t sign = side == NeighborhoodSide::kNeighbors ? 1 : -1;
        // Neighbor k's subscript offsets over the padded dimensions.
        std::vector<reference::Offsets> offsets = reference::true_offsets(mask, m.mask_size, dims);
        // Only the signs change, not the order, so index k means the same mask element on both
        // sides.
        for (reference::Offsets& o : offsets)
          for (std::int64_t& along : o) along *= sign;
        // On a 3x4 image the offset (-1, 1) becomes -1 + 3 * 1 = 2.
        const auto linear_of = [&](const std::vector<std::int64_t>& o) {
          std::int64_t linear = 0, step = 1;
          for (std::size_t d = 0; d < dims; ++d) {
            linear += step * o[d];
            step *= padded[d];
          }
          return static_cast<std::int32_t>(linear);
        };
        // One processor takes all the runs of this side, so anything setRun wrongly kept from an
        // earlier run would show in a later one.
        NeighborhoodRunProcessor runs(description, image.data(), 2, side);
        for (unsigned int dim = 0; dim < 2; ++dim) {
          const std::uint32_t stride = dim == 0 ? 1 : image[0];
          for (std::uint32_t start = 0; start < image[0] * image[1]; ++start) {
            const auto at = subscripts_of(start, padded);
            // The bound keeps a run within its row or column: on a 3x4 image, start 4 is (1, 1),
            // so along dimension 0 only lengths 1 and 2 are tried.
            for (std::uint32_t length = 1; at[dim] + length <= image[dim]; ++length) {
              const auto where = [&] {
                return "mask dims " + std::to_string(m.mask_size.size()) + " image " +
                       std::to_string(image[0]) + "x" + std::to_string(image[1]) + " run " +
                       std::to_string(start) + "+" + std::to_string(length) + " along " +
                       std::to_string(dim) + (sign > 0 ? "" : " reflected");
              };
              // Positions of the run at which neighbor k is inside, by definition.
              const auto inside_at = [&](std::size_t k) {
                std::vector<bool> inside(length);
                for (std::uint32_t p = 0; p < length; ++p) {
                  const auto s = subscripts_of(start + p * stride, padded);
                  bool in = true;
                  for (std::size_t d = 0; d < dims; ++d) {
                    // Tested per subscript, since a linear index can hide a step over the edge:
                    // from (2, 0) in a 3x4 image, one row down is linear index 3, which is the
                    // element (0, 1).
                    const std::int64_t t = s[d] + offsets[k][d];
                    in = in && t >= 0 && t < padded[d];
                  }
                  inside[p] = in;
                }
                return inside;
              };
              // Half-open range from the first true position to one past the last: {0, 1, 1, 0}
              // gives [1, 3). With none true, first is the length and end would be 0, so the max
              // turns it into an empty range.
              const auto interval = [&](const std::vector<bool>& v) {
                const auto first = std::find(v.begin(), v.end(), true) - v.begin();
                const auto end = v.rend() - std::find(v.rbegin(), v.rend(), true);
                return std::pair<std::int64_t, std::int64_t>(first, std::max(first, end));
              };
              runs.setRun(start, length, dim);
              std::vector<int> lines_of(count, 0);
              for (const auto& line : runs.lines()) {
                ASSERT_GE(line.count, 1u) << where();
                std::vector<std::int64_t> low(line.low.subscript_offsets,
                                              line.low.subscript_offsets + dims);
                std::vector<std::int64_t> high(line.high.subscript_offsets,
                                               line.high.subscript_offsets + dims);
                // A line's neighbors differ only along the run's dimension and follow each other
                // without gaps: low (-1, 0) with count 3 along dimension 0 needs high (1, 0).
                std::vector<std::int64_t> expected_high = low;
                expected_high[dim] += line.count - 1;
                ASSERT_EQ(high, expected_high) << where();
                ASSERT_EQ(line.low.linear_offset, linear_of(low)) << where();
                ASSERT_EQ(line.high.linear_offset, linear_of(high)) << where();
                std::vector<bool> some(length, false);
                std::vector<std::int64_t> landing;
                for (std::uint32_t i = 0; i < line.count; ++i) {
                  std::vector<std::int64_t> member = low;
                  member[dim] += i;
                  const auto k =
                      std::find(offsets.begin(), offsets.end(), member) - offsets.begin();
                  // This must stop the test before k indexes lines_of, because a failed search
                  // yields the position past the last neighbor.
                  ASSERT_LT(static_cast<std::size_t>(k), count) << where() << " not a neighbor";
                  ++lines_of[static_cast<std::size_t>(k)];
                  const std::vector<bool> inside = inside_at(static_cast<std::size_t>(k));
                  const auto [first, end] = interval(inside);
                  ASSERT_LT(first, end) << where() << " neighbor " << k << " never inside";
                  if (i == 0) {
                    EXPECT_EQ(line.low.first, first) << where();
                    EXPECT_EQ(line.low.end, end) << where();
                  }
                  // Not an else branch: in a line of one neighbor, low and high describe the same
                  // neighbor and both are checked.
                  if (i + 1 == line.count) {
                    EXPECT_EQ(line.high.first, first) << where();
                    EXPECT_EQ(line.high.end, end) << where();
                  }
                  for (std::uint32_t p = 0; p < length; ++p) {
                    if (!inside[p]) continue;
                    some[p] = true;
                    // Landings are counted from the run's start, not from the image's edge, as are
                    // the positions in low and high.
                    landing.push_back(p + member[dim]);
                  }
                }
                std::vector<bool> expected_some(length, false);
                // The high neighbor is the first to be inside and the low one the last. For
                // offsets -1 to 1 and a run over all 5 positions, low is inside on [1, 5) and high
                // on [0, 4), so some neighbor is inside on [0, 5).
                for (std::uint32_t p = line.high.first; p < line.low.end; ++p)
                  expected_some[p] = true;
                EXPECT_EQ(some, expected_some) << where();
                std::sort(landing.begin(), landing.end());
                // Different neighbors reach the same element from different positions, and unique
                // drops only adjacent duplicates, hence the sort before it.
                landing.erase(std::unique(landing.begin(), landing.end()), landing.end());
                std::vector<std::int64_t> expected_landing;
                // In the same example the landings run from 1 - 1 = 0 up to, but not including, 4
                // + 1 = 5.
                for (std::int64_t x = line.low.first + low[dim]; x < line.high.end + high[dim]; ++x)
                  expected_landing.push_back(x);
                EXPECT_EQ(landing, expected_landing) << where();
              }
              // The loop over lines sees only what was reported; this one also catches a neighbor
              // that was left out or reported twice.
              for (std::size_t k = 0; k < count; ++k) {
                const auto [first, end] = interval(inside_at(k));
                ASSERT_EQ(lines_of[k], first < end ? 1 : 0) << where() << " neighbor " << k;
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace

// The neighborhood services on hand-checked cases: center rule, offsets,
// bounds and clipped neighbor lists.
#include <gtest/gtest.h>

#include <vector>

#include "tavnhood/linear_traversal_neighborhood_processor.h"
#include "tavnhood/neighborhood_description.h"
#include "tavnhood/neighborhood_processor.h"

namespace {

using Offsets = std::vector<std::int32_t>;
using Indices = std::vector<std::uint32_t>;

NeighborhoodDescription describe(const std::vector<unsigned char>& mask,
                                 const std::vector<unsigned int>& size) {
  return NeighborhoodDescription(mask.data(), static_cast<unsigned int>(size.size()), size.data(),
                                 CenterType::kMiddle);
}

Offsets offsets_of(const NeighborhoodProcessor& p) {
  return Offsets(p.getNeighborOffsets(), p.getNeighborOffsets() + p.getNumNeighbors());
}

Indices neighbors_at(NeighborhoodProcessor& p, std::uint32_t location) {
  p.setLocation(location);
  return Indices(p.begin(), p.end());
}

TEST(NeighborhoodDescription, BoundsFollowTheCenterRule) {
  const struct {
    const char* name;
    std::vector<unsigned char> mask;
    std::vector<unsigned int> size;
    Offsets min, max;
  } kCases[] = {
      {"3x3 all true: center in the middle",
       std::vector<unsigned char>(9, 1),
       {3, 3},
       {-1, -1},
       {1, 1}},
      {"2x2: center at the first element", {1, 1, 1, 1}, {2, 2}, {0, 0}, {1, 1}},
      {"4x5: center at (1, 2)", std::vector<unsigned char>(20, 1), {4, 5}, {-1, -2}, {2, 2}},
      {"only the last element of 3x3", {0, 0, 0, 0, 0, 0, 0, 0, 1}, {3, 3}, {1, 1}, {1, 1}},
      {"no true element", std::vector<unsigned char>(6, 0), {2, 3}, {0, 0}, {0, 0}},
      {"one dimension", {1, 0, 0, 0, 1}, {5}, {-2}, {2}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto d = describe(c.mask, c.size);
    EXPECT_EQ(d.getMinSubscriptOffsets(), c.min);
    EXPECT_EQ(d.getMaxSubscriptOffsets(), c.max);
  }
}

TEST(NeighborhoodProcessor, OffsetsInMaskOrderAndClippedNeighbors) {
  const std::vector<unsigned int> image = {4, 5};
  NeighborhoodProcessor p(describe(std::vector<unsigned char>(9, 1), {3, 3}), image.data(), 2);
  EXPECT_EQ(p.getNumNeighbors(), 9u);
  EXPECT_EQ(offsets_of(p), (Offsets{-5, -4, -3, -1, 0, 1, 3, 4, 5}));
  // Interior element (1, 1) = index 5: all nine, in mask order.
  EXPECT_EQ(neighbors_at(p, 5), (Indices{0, 1, 2, 4, 5, 6, 8, 9, 10}));
  // Corner (0, 0): only the four inside the image.
  EXPECT_EQ(neighbors_at(p, 0), (Indices{0, 1, 4, 5}));
  // Corner (3, 4) = index 19.
  EXPECT_EQ(neighbors_at(p, 19), (Indices{14, 15, 18, 19}));
  // Copies answer the same.
  NeighborhoodProcessor copy(p);
  EXPECT_EQ(offsets_of(copy), offsets_of(p));
  EXPECT_EQ(neighbors_at(copy, 0), (Indices{0, 1, 4, 5}));
}

TEST(NeighborhoodProcessor, EvenMaskReachesDownAndRight) {
  const std::vector<unsigned int> image = {3, 3};
  NeighborhoodProcessor p(describe({1, 1, 1, 1}, {2, 2}), image.data(), 2);
  EXPECT_EQ(offsets_of(p), (Offsets{0, 1, 3, 4}));
  EXPECT_EQ(neighbors_at(p, 8), (Indices{8}));     // bottom right corner
  EXPECT_EQ(neighbors_at(p, 2), (Indices{2, 5}));  // bottom of column 0
}

// Neighbors off the image's plane can never be inside: a 3x3x3 mask on a
// two-dimensional image keeps only its middle plane, and a 3x3 mask on a
// single row keeps only its middle row.
TEST(NeighborhoodProcessor, NeighborsOutsideSizeOneDimensionsAreLeftOut) {
  const std::vector<unsigned int> plane = {4, 4};
  NeighborhoodProcessor cube(describe(std::vector<unsigned char>(27, 1), {3, 3, 3}), plane.data(),
                             2);
  EXPECT_EQ(offsets_of(cube), (Offsets{-5, -4, -3, -1, 0, 1, 3, 4, 5}));
  EXPECT_EQ(neighbors_at(cube, 0), (Indices{0, 1, 4, 5}));

  const std::vector<unsigned int> row = {1, 6};
  NeighborhoodProcessor flat(describe(std::vector<unsigned char>(9, 1), {3, 3}), row.data(), 2);
  EXPECT_EQ(offsets_of(flat), (Offsets{-1, 0, 1}));
  EXPECT_EQ(neighbors_at(flat, 5), (Indices{4, 5}));
}

TEST(LinearTraversalNeighborhoodProcessor, WalkAgreesWithSetLocation) {
  const std::vector<unsigned int> image = {5, 4, 3};
  const std::vector<unsigned char> mask = {1, 0, 1, 1, 1, 0, 0, 1, 1, 0, 1, 1};
  const auto description = describe(mask, {2, 3, 2});
  LinearTraversalNeighborhoodProcessor walker(description, image.data(), 3);
  NeighborhoodProcessor jumper(description, image.data(), 3);
  for (std::uint32_t i = 0; i < 60; ++i) {
    SCOPED_TRACE(i);
    if (i % 3 != 1) {  // skip some updates: the walk must stay right
      walker.updateNeighborhood();
      EXPECT_EQ(Indices(walker.begin(), walker.end()), neighbors_at(jumper, i));
    }
    walker.nextLocation();
  }
}

}  // namespace

// The neighborhood services on hand-checked cases: center rule, offsets,
// bounds and clipped neighbor lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "reference.h"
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

// An image shape of sizes 1 to max_size, a mask shape of sizes 1 to 5 and a
// mask about two thirds true, drawn from `rng`.
struct RandomCase {
  std::vector<unsigned int> image;
  std::vector<unsigned int> mask_size;
  std::vector<unsigned char> mask;
  std::uint32_t count;  // elements of the image
};

RandomCase random_case(std::mt19937& rng, unsigned int image_dims, unsigned int mask_dims,
                       unsigned int max_size) {
  RandomCase random{
      std::vector<unsigned int>(image_dims), std::vector<unsigned int>(mask_dims), {}, 1};
  for (auto& n : random.image) n = 1 + rng() % max_size;
  for (auto& n : random.mask_size) n = 1 + rng() % 5;
  std::uint32_t mask_count = 1;
  for (const auto n : random.image) random.count *= n;
  for (const auto n : random.mask_size) mask_count *= n;
  random.mask.resize(mask_count);
  for (auto& b : random.mask) b = rng() % 3 != 0;
  return random;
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

// Bounds and the elements within limits against the mask itself, for masks
// whose first dimension longer than 1 comes first, after others of size 1,
// or nowhere, with true elements on either side of 8-byte words: every true
// element within the limits, in mask order (reversed and negated for the
// reflection), and the bounds over all of them.
TEST(NeighborhoodDescription, ElementsWithinLimitsAndBoundsFollowTheMask) {
  const std::vector<unsigned int> kSizes[] = {{37},       {1, 37}, {1, 1, 23}, {5, 9},
                                              {3, 1, 13}, {1, 70}, {17, 1},    {2, 2, 2, 3},
                                              {},         {1, 1},  {0, 5},     {4, 0}};
  for (const auto& size : kSizes) {
    const auto dims = static_cast<unsigned int>(size.size());
    for (const double density : {0.0, 0.03, 0.4, 1.0}) {
      for (std::uint32_t seed = 0; seed < 8; ++seed) {
        std::mt19937 rng(seed);
        std::bernoulli_distribution is_true(density);
        std::vector<unsigned char> mask(reference::element_count(size));
        for (auto& b : mask) b = is_true(rng) ? static_cast<unsigned char>(1 + rng() % 255) : 0;
        std::vector<std::uint32_t> limits(dims);
        for (unsigned int d = 0; d < dims; ++d) limits[d] = rng() % (size[d] + 1);
        SCOPED_TRACE(testing::Message()
                     << "dims " << dims << " density " << density << " seed=" << seed);
        const std::vector<reference::Offsets> all = reference::true_offsets(mask, size, dims);
        Offsets min(dims, 0), max(dims, 0);
        for (unsigned int d = 0; d < dims; ++d)
          for (std::size_t k = 0; k < all.size(); ++k) {
            const auto o = static_cast<std::int32_t>(all[k][d]);
            min[d] = k == 0 ? o : std::min(min[d], o);
            max[d] = k == 0 ? o : std::max(max[d], o);
          }
        Offsets within;
        std::size_t count = 0;
        for (const reference::Offsets& o : all) {
          bool inside = true;
          for (unsigned int d = 0; d < dims; ++d)
            inside = inside && (o[d] < 0 ? -o[d] : o[d]) <= std::int64_t{limits[d]};
          if (!inside) continue;
          ++count;
          within.insert(within.end(), o.begin(), o.end());
        }
        Offsets reflected;
        for (std::size_t k = count; k-- > 0;)
          for (unsigned int d = 0; d < dims; ++d) reflected.push_back(-within[k * dims + d]);
        const auto description = describe(mask, size);
        EXPECT_EQ(description.getMinSubscriptOffsets(), min);
        EXPECT_EQ(description.getMaxSubscriptOffsets(), max);
        const auto elements = description.getTrueElementsWithin(limits.data());
        EXPECT_EQ(elements.count, count);
        EXPECT_EQ(elements.offsets, within);
        const auto reflection = description.getReflection();
        Offsets negated_max = max, negated_min = min;
        for (auto& o : negated_max) o = -o;
        for (auto& o : negated_min) o = -o;
        EXPECT_EQ(reflection.getMinSubscriptOffsets(), negated_max);
        EXPECT_EQ(reflection.getMaxSubscriptOffsets(), negated_min);
        const auto reflected_elements = reflection.getTrueElementsWithin(limits.data());
        EXPECT_EQ(reflected_elements.count, count);
        EXPECT_EQ(reflected_elements.offsets, reflected);
      }
    }
  }
}

// The reflection negates every offset and lists the elements in its own
// column-major order (by column, then by row).
TEST(NeighborhoodDescription, ReflectionNegatesOffsetsInItsOwnOrder) {
  const std::vector<unsigned char> mask = {1, 1, 0, 1, 1, 0};  // (0,-1) (1,-1) (1,0) (1,1)
  const auto d = describe(mask, {2, 3});
  const auto r = d.getReflection();
  const std::uint32_t unlimited[2] = {10, 10};
  const NeighborhoodDescription::TrueElements elements = r.getTrueElementsWithin(unlimited);
  ASSERT_EQ(elements.count, 4u);
  const Offsets expected = {0, -1, -1, 0, -1, 1, 0, 1};  // (0,-1) (-1,0) (-1,1) (0,1)
  EXPECT_EQ(elements.offsets, expected);
  EXPECT_EQ(r.getMinSubscriptOffsets(), (Offsets{-1, -1}));
  EXPECT_EQ(r.getMaxSubscriptOffsets(), (Offsets{0, 1}));
}

// What a run-based caller sees walking the whole image: along each line by
// runs, the clipped offsets, neighbors and run length of each run's first
// location, then the lines that share the line's clipping skipped.
std::vector<Offsets> walk_by_runs(LinearTraversalNeighborhoodProcessor& p, std::uint32_t count) {
  std::vector<Offsets> seen;
  for (std::uint32_t i = 0; i < count;) {
    const std::uint32_t line = p.getLineSize();
    const std::uint32_t lines = p.getLinesSharingClipping();
    for (std::uint32_t along = 0; along < line;) {
      const auto clipped = p.getClippedOffsets();
      seen.emplace_back(clipped.offsets, clipped.offsets + clipped.count);
      p.updateNeighborhood();
      seen.emplace_back(p.begin(), p.end());
      const std::uint32_t run = p.getRunLength();
      seen.push_back({static_cast<std::int32_t>(run), static_cast<std::int32_t>(lines)});
      p.skipLocations(run);
      along += run;
    }
    p.skipLines(lines - 1);
    i += lines * line;
  }
  return seen;
}

// Copies of a processor that has not moved yet, and has not built its
// neighbor lists: whichever of them moves first, by any of the moves, must
// leave the others as built, and build its lists where it stands. The
// original, a copy taken after a sibling moved, and a moved processor
// assigned from the original all walk as a new one does.
TEST(LinearTraversalNeighborhoodProcessor, CopiesOfAnUnmovedProcessorMoveApart) {
  using Processor = LinearTraversalNeighborhoodProcessor;
  // Each move leaves the processor somewhere other than where it was built.
  const struct {
    const char* name;
    void (*move)(Processor& p, std::uint32_t count);
  } kFirstMoves[] = {
      {"setLocation", [](Processor& p, std::uint32_t count) { p.setLocation(count - 1); }},
      {"skipLocations", [](Processor& p, std::uint32_t) { p.skipLocations(p.getRunLength()); }},
      {"skipLines", [](Processor& p, std::uint32_t) { p.skipLines(1); }},
      {"getClippedOffsets, then a walk",
       [](Processor& p, std::uint32_t count) {
         p.getClippedOffsets();
         walk_by_runs(p, count);
       }},
  };
  for (std::uint32_t seed = 0; seed < 80; ++seed) {
    std::mt19937 rng(seed);
    const RandomCase random = random_case(rng, 3, 2, 8);
    const auto description = describe(random.mask, random.mask_size);
    const std::uint32_t count = random.count;
    std::vector<unsigned int> longer;  // the sizes other than 1, in order
    for (const auto n : random.image)
      if (n != 1) longer.push_back(n);
    // skipLines(1) needs a second line in the plane.
    const bool has_second_line = longer.size() >= 2;
    Processor fresh(description, random.image.data(), 3);
    const std::vector<Offsets> expected = walk_by_runs(fresh, count);
    for (const auto& first : kFirstMoves) {
      if (first.move == kFirstMoves[2].move && !has_second_line) continue;
      SCOPED_TRACE(testing::Message() << "seed=" << seed << " first move " << first.name);
      const Processor original(description, random.image.data(), 3);
      Processor moved(original);
      first.move(moved, count);
      Processor later(original);
      Processor assigned(moved);
      assigned = original;
      Processor again(original);
      EXPECT_EQ(walk_by_runs(later, count), expected) << "copy taken after a sibling moved";
      EXPECT_EQ(walk_by_runs(assigned, count), expected) << "moved processor assigned";
      EXPECT_EQ(walk_by_runs(again, count), expected) << "copy of the original after all that";
    }
  }
}

// A copy, made on the thread that built the original or on another, walks
// as a new processor does after the original is gone, and so do a copy
// assigned over another processor and a copy of a copy. A moving sibling
// leaves them as they were.
TEST(LinearTraversalNeighborhoodProcessor, CopiesOutliveTheOriginal) {
  using Processor = LinearTraversalNeighborhoodProcessor;
  const std::vector<unsigned int> image = {40, 30};
  const std::uint32_t count = 40 * 30;
  for (const unsigned int side : {3u, 15u, 25u}) {
    for (const bool other_thread : {false, true}) {
      SCOPED_TRACE(testing::Message() << side << "x" << side << " mask, copied on "
                                      << (other_thread ? "another thread" : "the same thread"));
      std::mt19937 rng(side);
      std::vector<unsigned char> mask(side * side);
      for (auto& b : mask) b = rng() % 3 != 0;
      const auto description = describe(mask, {side, side});
      Processor fresh(description, image.data(), 2);
      const std::vector<Offsets> expected = walk_by_runs(fresh, count);
      auto original = std::make_unique<Processor>(description, image.data(), 2);
      std::optional<Processor> copy;
      std::optional<Processor> moved;
      std::optional<Processor> assigned;
      const auto take_copies = [&] {
        copy.emplace(*original);
        moved.emplace(*original);
        moved->setLocation(count - 1);
        const std::vector<unsigned int> other_image = {3, 2};
        assigned.emplace(describe({1, 1, 1}, {3}), other_image.data(), 2);
        *assigned = *original;
      };
      if (other_thread)
        std::thread(take_copies).join();
      else
        take_copies();
      original.reset();
      EXPECT_EQ(walk_by_runs(*copy, count), expected) << "copy";
      EXPECT_EQ(walk_by_runs(*assigned, count), expected) << "assigned";
      Processor copy_of_copy(*copy);  // copy is at its walk's end
      copy.reset();
      copy_of_copy.setLocation(0);
      EXPECT_EQ(walk_by_runs(copy_of_copy, count), expected) << "copy of a copy";
    }
  }
}

// With 300 dimensions longer than 1 (the image has more elements than an
// index reaches; the locations tested lie on its first line): copies, made
// before and after the original is gone, find the neighbors it finds.
TEST(NeighborhoodProcessor, CopiesOfAProcessorWithItsStateOnTheHeap) {
  const std::vector<unsigned int> image(300, 2);
  auto original = std::make_unique<NeighborhoodProcessor>(describe({1, 1, 1}, {3}), image.data(),
                                                          static_cast<unsigned int>(image.size()));
  EXPECT_EQ(offsets_of(*original), (Offsets{-1, 0, 1}));
  EXPECT_EQ(neighbors_at(*original, 1), (Indices{0, 1}));
  NeighborhoodProcessor copy(*original);
  original.reset();
  NeighborhoodProcessor copy_of_copy(copy);
  for (NeighborhoodProcessor* p : {&copy, &copy_of_copy}) {
    EXPECT_EQ(offsets_of(*p), (Offsets{-1, 0, 1}));
    EXPECT_EQ(Indices(p->begin(), p->end()), (Indices{0, 1})) << "as copied, at location 1";
    EXPECT_EQ(neighbors_at(*p, 0), (Indices{0, 1}));
  }
}

// Lines of a 6x4x3 image under the 3x3x3 cube: the first and last position
// of a line are runs of their own, the four between them one run; the same
// for a 1x6x4 image, whose lines run along its second dimension.
TEST(NeighborhoodProcessor, RunsSpanTheLinePositionsClearOfItsEnds) {
  const std::vector<unsigned int> image = {6, 4, 3};
  LinearTraversalNeighborhoodProcessor p(describe(std::vector<unsigned char>(27, 1), {3, 3, 3}),
                                         image.data(), 3);
  std::vector<std::uint32_t> runs;
  for (std::uint32_t i = 0; i < 12;) {  // the first two lines
    runs.push_back(p.getRunLength());
    i += runs.back();
    p.skipLocations(runs.back());
  }
  EXPECT_EQ(runs, (std::vector<std::uint32_t>{1, 4, 1, 1, 4, 1}));

  // A first dimension of size 1 is no line: the runs follow the second.
  const std::vector<unsigned int> slab = {1, 6, 4};
  LinearTraversalNeighborhoodProcessor q(describe(std::vector<unsigned char>(27, 1), {3, 3, 3}),
                                         slab.data(), 3);
  runs.clear();
  for (std::uint32_t i = 0; i < 12;) {
    runs.push_back(q.getRunLength());
    i += runs.back();
    q.skipLocations(runs.back());
  }
  EXPECT_EQ(runs, (std::vector<std::uint32_t>{1, 4, 1, 1, 4, 1}));
}

// Walking by runs on random shapes and masks: the clipped offsets give the
// neighbor list, every location of a run has the first location's neighbors
// shifted by its distance, as setLocation gives them, runs stay within their
// line, and skipping lands where single steps would.
TEST(LinearTraversalNeighborhoodProcessor, RunsShareTheirFirstLocationsNeighbors) {
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    std::mt19937 rng(seed);
    const unsigned int image_dims = 1 + seed % 3;
    const unsigned int mask_dims = 1 + (seed / 3) % 3;
    const RandomCase random = random_case(rng, image_dims, mask_dims, 12);
    const std::vector<unsigned int>& image = random.image;
    const std::uint32_t count = random.count;
    const auto description = describe(random.mask, random.mask_size);
    // Runs follow the first dimension longer than 1: consecutive locations.
    std::uint32_t line = 1;
    for (const auto n : image) {
      if (n != 1) {
        line = n;
        break;
      }
    }
    LinearTraversalNeighborhoodProcessor walker(description, image.data(), image_dims);
    NeighborhoodProcessor jumper(description, image.data(), image_dims);
    for (std::uint32_t i = 0; i < count;) {
      SCOPED_TRACE(testing::Message() << "seed=" << seed << " location=" << i);
      walker.updateNeighborhood();
      const Indices first(walker.begin(), walker.end());
      const auto offsets = walker.getClippedOffsets();
      Indices from_offsets;
      for (std::uint32_t j = 0; j < offsets.count; ++j)
        from_offsets.push_back(i + static_cast<std::uint32_t>(offsets.offsets[j]));
      ASSERT_EQ(from_offsets, first);
      const std::uint32_t run = walker.getRunLength();
      ASSERT_GE(run, 1u);
      ASSERT_LE(i % line + run, line);
      for (std::uint32_t j = 0; j < run; ++j) {
        Indices shifted = first;
        for (auto& k : shifted) k += j;
        ASSERT_EQ(neighbors_at(jumper, i + j), shifted) << "at distance " << j;
      }
      walker.skipLocations(run);
      i += run;
      if (i < count) {
        walker.updateNeighborhood();
        ASSERT_EQ(Indices(walker.begin(), walker.end()), neighbors_at(jumper, i));
      }
    }
  }
}

// Blocks of lines on random shapes and masks: each line of a block has, at
// every position, the block's first line's neighbors shifted by the distance
// between the lines; a block stays within its plane; and walking one line by
// runs, then skipping the others, lands where single steps would.
TEST(LinearTraversalNeighborhoodProcessor, LinesOfABlockShareTheFirstLinesNeighbors) {
  for (std::uint32_t seed = 0; seed < 300; ++seed) {
    std::mt19937 rng(seed);
    const unsigned int image_dims = 1 + seed % 4;
    const unsigned int mask_dims = 1 + (seed / 4) % 3;
    const RandomCase random = random_case(rng, image_dims, mask_dims, 9);
    const std::vector<unsigned int>& image = random.image;
    const std::uint32_t count = random.count;
    const auto description = describe(random.mask, random.mask_size);
    std::vector<std::uint32_t> longer;  // the sizes other than 1, in order
    for (const auto n : image)
      if (n != 1) longer.push_back(n);
    const std::uint32_t line = longer.empty() ? 1 : longer[0];
    const std::uint32_t plane_lines = longer.size() < 2 ? 1 : longer[1];
    LinearTraversalNeighborhoodProcessor walker(description, image.data(), image_dims);
    NeighborhoodProcessor jumper(description, image.data(), image_dims);
    ASSERT_EQ(walker.getLineSize(), line) << "seed=" << seed;
    for (std::uint32_t i = 0; i < count;) {
      SCOPED_TRACE(testing::Message() << "seed=" << seed << " location=" << i);
      const std::uint32_t lines = walker.getLinesSharingClipping();
      ASSERT_GE(lines, 1u);
      ASSERT_LE((i / line) % plane_lines + lines, plane_lines);
      for (std::uint32_t j = 1; j < lines; ++j) {
        for (std::uint32_t x = 0; x < line; ++x) {
          Indices shifted = neighbors_at(jumper, i + x);
          for (auto& k : shifted) k += j * line;
          ASSERT_EQ(neighbors_at(jumper, i + j * line + x), shifted) << "line " << j << ", x " << x;
        }
      }
      for (std::uint32_t along = 0; along < line;) {
        const std::uint32_t run = walker.getRunLength();
        walker.skipLocations(run);
        along += run;
      }
      walker.skipLines(lines - 1);
      i += lines * line;
      if (i < count) {
        walker.updateNeighborhood();
        ASSERT_EQ(Indices(walker.begin(), walker.end()), neighbors_at(jumper, i));
      }
    }
  }
}

// A copy taken mid-walk, after clipped lists were cached on the current line,
// a processor of another image assigned from it, and a copy of a processor
// moved to the same place by skips alone (which builds no lists, so that its
// copy takes the bytes of its state in one piece) continue the walk as the
// original does, run by run.
TEST(LinearTraversalNeighborhoodProcessor, CopiesMidWalkContinueTheWalk) {
  for (std::uint32_t seed = 0; seed < 60; ++seed) {
    std::mt19937 rng(seed);
    const RandomCase random = random_case(rng, 3, 2, 8);
    const std::uint32_t count = random.count;
    const NeighborhoodDescription description = describe(random.mask, random.mask_size);
    LinearTraversalNeighborhoodProcessor original(description, random.image.data(), 3);
    LinearTraversalNeighborhoodProcessor skipped(description, random.image.data(), 3);
    std::uint32_t i = 0;
    for (const std::uint32_t stop = rng() % count; i < stop;) {
      original.getClippedOffsets();
      const std::uint32_t run = original.getRunLength();
      original.skipLocations(run);
      skipped.skipLocations(run);
      i += run;
    }
    LinearTraversalNeighborhoodProcessor copy(original);
    LinearTraversalNeighborhoodProcessor copy_of_skipped(skipped);
    const std::vector<unsigned int> other_image = {3, 2};
    LinearTraversalNeighborhoodProcessor assigned(describe({1, 1, 1}, {3}), other_image.data(), 2);
    assigned = original;
    for (; i < count;) {
      SCOPED_TRACE(testing::Message() << "seed=" << seed << " location=" << i);
      const auto expected = original.getClippedOffsets();
      const Offsets offsets(expected.offsets, expected.offsets + expected.count);
      original.updateNeighborhood();
      for (LinearTraversalNeighborhoodProcessor* p : {&copy, &assigned, &copy_of_skipped}) {
        const auto got = p->getClippedOffsets();
        ASSERT_EQ(Offsets(got.offsets, got.offsets + got.count), offsets);
        ASSERT_EQ(p->getRunLength(), original.getRunLength());
        ASSERT_EQ(p->getLinesSharingClipping(), original.getLinesSharingClipping());
        p->updateNeighborhood();
        ASSERT_EQ(Indices(p->begin(), p->end()), Indices(original.begin(), original.end()));
      }
      const std::uint32_t run = original.getRunLength();
      for (auto* p : {&original, &copy, &assigned, &copy_of_skipped}) p->skipLocations(run);
      i += run;
    }
  }
}

// Lines of a 6x4x3 image under the 3x3x3 cube: in every plane the first and
// last lines are blocks of their own, the two between them one block.
TEST(LinearTraversalNeighborhoodProcessor, BlocksSpanTheLinesClearOfThePlanesEdges) {
  const std::vector<unsigned int> image = {6, 4, 3};
  LinearTraversalNeighborhoodProcessor p(describe(std::vector<unsigned char>(27, 1), {3, 3, 3}),
                                         image.data(), 3);
  std::vector<std::uint32_t> blocks;
  for (std::uint32_t i = 0; i < 72;) {
    blocks.push_back(p.getLinesSharingClipping());
    for (std::uint32_t along = 0; along < 6;) {
      const std::uint32_t run = p.getRunLength();
      p.skipLocations(run);
      along += run;
    }
    p.skipLines(blocks.back() - 1);
    i += 6 * blocks.back();
  }
  EXPECT_EQ(blocks, (std::vector<std::uint32_t>{1, 2, 1, 1, 2, 1, 1, 2, 1}));
}

}  // namespace

// The N-dimensional pair against the brute-force reference, through the
// exported functions as a host calls them.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>

#include "images.h"
#include "reference.h"
#include "simd_targets.h"
#include "tavmorphop_binary_tbb.h"

namespace {

using testing_support::Bytes;
using testing_support::call;
using testing_support::for_each_simd_target;
using testing_support::random_logical;
using testing_support::Sizes;

// Random sizes of `dims` dimensions, each 0 to max_size, with at most
// max_elements elements (larger draws are shrunk).
Sizes random_sizes(std::size_t dims, std::uint32_t max_size, std::uint64_t max_elements,
                   std::mt19937& rng) {
  std::uniform_int_distribution<std::uint32_t> size(0, max_size);
  Sizes sizes(dims);
  for (auto& n : sizes) n = size(rng);
  while (reference::element_count(sizes) > max_elements)
    for (auto& n : sizes) n = n / 2 + (n > 1 ? 0 : n);
  return sizes;
}

// Both operations under every instruction set against one reference result.
void expect_both_match_reference(const Bytes& in, const Sizes& in_size, const Bytes& mask,
                                 const Sizes& mask_size, const std::string& what) {
  const Bytes dilated = reference::dilate(in, in_size, mask, mask_size);
  const Bytes eroded = reference::erode(in, in_size, mask, mask_size);
  for_each_simd_target([&] {
    EXPECT_EQ(call(dilate_binary_tbb, in, in_size, mask, mask_size), dilated)
        << "dilation, " << what;
    EXPECT_EQ(call(erode_binary_tbb, in, in_size, mask, mask_size), eroded) << "erosion, " << what;
  });
}

std::string describe(std::uint32_t seed, const Sizes& in_size, const Sizes& mask_size) {
  std::string text = "seed=" + std::to_string(seed) + " image{";
  for (auto n : in_size) text += std::to_string(n) + ",";
  text += "} mask{";
  for (auto n : mask_size) text += std::to_string(n) + ",";
  return text + "}";
}

// Random images and masks of 0 to 5 dimensions each, sizes 0 to 9, densities
// from empty to full; masks often larger than the image.
TEST(NdMorphology, MatchesReferenceOnRandomShapes) {
  for (std::uint32_t seed = 0; seed < 1800; ++seed) {
    std::mt19937 rng(seed);
    const std::size_t image_dims = seed % 6;
    const std::size_t mask_dims = (seed / 6) % 6;
    const Sizes in_size = random_sizes(image_dims, 9, 3000, rng);
    const Sizes mask_size = random_sizes(mask_dims, mask_dims > 2 ? 4 : 9, 200, rng);
    const double density = std::uniform_real_distribution<double>(0, 1)(rng);
    const double mask_density = (seed % 7 == 0) ? 0.0 : (seed % 7 == 1) ? 1.0 : 0.5;
    const Bytes in = random_logical(reference::element_count(in_size), density, rng);
    const Bytes mask = random_logical(reference::element_count(mask_size), mask_density, rng);
    expect_both_match_reference(in, in_size, mask, mask_size, describe(seed, in_size, mask_size));
    if (HasFailure()) return;
  }
}

TEST(NdMorphology, MatchesReferenceOnChosenMasks) {
  const struct {
    const char* name;
    Sizes mask_size;
    Bytes mask;
  } kMasks[] = {
      {"3x3 all true", {3, 3}, Bytes(9, 1)},
      {"3x3 false center", {3, 3}, {1, 1, 1, 1, 0, 1, 1, 1, 1}},
      {"3x3 no true element", {3, 3}, Bytes(9, 0)},
      {"single true element", {1, 1}, {1}},
      {"single false element", {1}, {0}},
      {"no dimensions, true", {}, {1}},
      {"2x2 even, center at first element", {2, 2}, {1, 1, 1, 1}},
      {"4x1 even column", {4}, {1, 0, 1, 1}},
      {"shift by one column", {1, 3}, {0, 0, 1}},
      {"6-connected cross", {3, 3, 3}, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1,
                                        1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"larger than the image", {15, 13}, Bytes(15 * 13, 1)},
  };
  const Sizes kImages[] = {{}, {0}, {5, 0}, {1}, {9}, {1, 1}, {6, 7}, {1, 8}, {8, 1}, {4, 5, 3}};
  for (std::uint32_t seed = 0; seed < 4; ++seed) {
    std::mt19937 rng(seed);
    for (const auto& m : kMasks) {
      for (const Sizes& in_size : kImages) {
        const double density = seed == 0 ? 1.0 : seed == 1 ? 0.02 : 0.5;
        const Bytes in = random_logical(reference::element_count(in_size), density, rng);
        expect_both_match_reference(
            in, in_size, m.mask, m.mask_size,
            std::string(m.name) + " " + describe(seed, in_size, m.mask_size));
      }
    }
  }
}

// Lines of every length around the vector sizes (16 and 32 bytes) and the
// blocks of two and four vectors, so that runs are shorter than a vector, end
// exactly on a block or leave a remainder of each size,
// start at every alignment, and end at the image's edge; with masks whose
// runs the vector code groups differently (three or five consecutive starts,
// gaps, a false center, none at all) or that reach past the whole line.
TEST(NdMorphology, MatchesReferenceOnLinesAroundVectorSizes) {
  const struct {
    const char* name;
    Sizes mask_size;
    Bytes mask;
  } kMasks[] = {
      {"3x3x3 all true", {3, 3, 3}, Bytes(27, 1)},
      {"6-connected cross", {3, 3, 3}, {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 1, 1,
                                        1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"5x3 all true", {5, 3}, Bytes(15, 1)},
      {"3x5 all true, five triples", {3, 5}, Bytes(15, 1)},
      {"3x2x2 all true, four triples", {3, 2, 2}, Bytes(12, 1)},
      {"3x3 false center", {3, 3}, {1, 1, 1, 1, 0, 1, 1, 1, 1}},
      {"4x2 even, gap", {4, 2}, {1, 1, 0, 1, 1, 1, 1, 0}},
      {"1x3 across lines only", {1, 3}, {1, 1, 1}},
      {"40x1 longer than most lines", {40}, Bytes(40, 1)},
      {"2x2x2 asymmetric", {2, 2, 2}, {0, 1, 1, 0, 1, 1, 1, 0}},
      {"3x5x3 scattered", {3, 5, 3}, {1, 0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 0, 1,
                                      0, 1, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1,
                                      0, 1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 0, 1, 1, 1}},
      {"no true element", {3, 3}, Bytes(9, 0)},
  };
  const std::uint32_t kLines[] = {1,  2,  3,  4,  15, 16, 17,  31,  32,  33,  34,  47, 63,
                                  64, 65, 66, 95, 96, 97, 130, 161, 200, 255, 256, 257};
  std::uint32_t seed = 0;
  for (const std::uint32_t line : kLines) {
    // {line, 7, 5}: blocks of several lines clipped alike, handled in pairs.
    for (const Sizes& in_size : {Sizes{line}, Sizes{line, 3, 2}, Sizes{line, 7, 5}}) {
      for (const auto& m : kMasks) {
        std::mt19937 rng(++seed);
        const double density = seed % 4 == 0   ? 1.0
                               : seed % 4 == 1 ? 0.9
                               : seed % 4 == 2 ? 0.5
                                               : 0.03;
        const Bytes in = random_logical(reference::element_count(in_size), density, rng);
        expect_both_match_reference(
            in, in_size, m.mask, m.mask_size,
            std::string(m.name) + " " + describe(seed, in_size, m.mask_size));
        if (HasFailure()) return;
      }
    }
  }
}

// Masks of more true elements than the vector code plans ahead per run, on
// lines long enough for whole vectors; nearly empty inputs show a lost run in
// the dilation, nearly full ones in the erosion. The longest mask also keeps
// too many clipped lists along a line to cache them.
TEST(NdMorphology, MatchesReferenceWithManyRuns) {
  const struct {
    Sizes in_size, mask_size;
    double mask_density;
  } kCases[] = {
      {{100, 12}, {9, 9}, 1.0},
      {{100, 12}, {9, 9}, 0.9},
      {{1100, 2}, {1030}, 0.98},
  };
  std::uint32_t seed = 100;
  for (const auto& c : kCases) {
    for (const double density : {0.003, 0.997}) {
      std::mt19937 rng(++seed);
      const Bytes mask = random_logical(reference::element_count(c.mask_size), c.mask_density, rng);
      const Bytes in = random_logical(reference::element_count(c.in_size), density, rng);
      expect_both_match_reference(in, c.in_size, mask, c.mask_size,
                                  describe(seed, c.in_size, c.mask_size));
    }
  }
}

// The library picks its instruction set through Highway's dispatch, so the
// forced targets above are the ones that ran.
TEST(NdMorphology, DispatchesUnderEachForcedTarget) {
  const Bytes in(40, 1);
  for_each_simd_target([&] {
    EXPECT_FALSE(hwy::GetChosenTarget().IsInitialized());
    call(erode_binary_tbb, in, {40}, Bytes(3, 1), {3});
    EXPECT_TRUE(hwy::GetChosenTarget().IsInitialized());
  });
}

TEST(NdMorphology, HandCheckedCornerOf3x3) {
  const Sizes in_size = {3, 3};
  const Bytes ones(9, 1);
  Bytes corner(9, 0);
  corner[0] = 1;
  EXPECT_EQ(call(dilate_binary_tbb, corner, in_size, ones, {3, 3}),
            (Bytes{1, 1, 0, 1, 1, 0, 0, 0, 0}));
  Bytes hole(9, 1);
  hole[4] = 0;
  EXPECT_EQ(call(erode_binary_tbb, hole, in_size, ones, {3, 3}), Bytes(9, 0));
  EXPECT_EQ(call(erode_binary_tbb, ones, in_size, {1, 0, 1}, {3}), ones);
}

TEST(NdMorphology, EmptyImageLeavesOutputUntouched) {
  const Bytes mask(9, 1);
  const double in_size[] = {4, 0, 3};
  const double mask_size[] = {3, 3};
  unsigned char out[4] = {9, 9, 9, 9};
  const unsigned char in[1] = {1};
  dilate_binary_tbb(in, in_size, 3, mask.data(), mask_size, 2, out);
  erode_binary_tbb(in, in_size, 3, mask.data(), mask_size, 2, out);
  EXPECT_EQ(Bytes(out, out + 4), Bytes(4, 9));
}

// A count of -1 converts to 2^32 - 1 dimensions: the length error reaches the
// caller before anything is written.
TEST(NdMorphology, CountOfMinusOneThrowsLengthErrorAndLeavesOutput) {
  const unsigned char in[6] = {1, 0, 1, 0, 1, 1};
  const unsigned char mask[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  const double in_size[] = {2, 3};
  const double mask_size[] = {3, 3};
  const struct { double in_dims, mask_dims; } kCounts[] = {{-1, 2}, {2, -1}, {-1, -1}};
  for (const auto function : {dilate_binary_tbb, erode_binary_tbb}) {
    for (const auto& c : kCounts) {
      unsigned char out[6] = {5, 6, 7, 8, 9, 10};
      try {
        function(in, in_size, c.in_dims, mask, mask_size, c.mask_dims, out);
        ADD_FAILURE() << "no exception for counts " << c.in_dims << ", " << c.mask_dims;
      } catch (const std::length_error& e) {
        EXPECT_STREQ(e.what(), "vector<T> too long");
      }
      EXPECT_EQ(Bytes(out, out + 6), (Bytes{5, 6, 7, 8, 9, 10}));
    }
  }
}

// Counts of 0, -0.5 and NaN mean no dimensions: the mask is one element (and
// the image too, for the image count).
TEST(NdMorphology, CountsThatConvertToZeroMeanNoDimensions) {
  const unsigned char in[6] = {1, 0, 1, 0, 1, 1};
  const double in_size[] = {2, 3};
  const unsigned char mask_true[1] = {1};
  for (const double count : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(count);
    unsigned char out[6];
    dilate_binary_tbb(in, in_size, 2, mask_true, nullptr, count, out);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{1, 0, 1, 0, 1, 1}));
    unsigned char single[2] = {3, 3};
    erode_binary_tbb(in, nullptr, count, mask_true, nullptr, count, single);
    EXPECT_EQ(single[0], 1);  // one element, its own (true) neighbor
    EXPECT_EQ(single[1], 3);  // past the single element: untouched
  }
}

}  // namespace

// Masks that are long and sparse, or far larger than the image, through the
// exports whose result the mask defines, against the brute-force reference:
// one-row and one-column masks with a few true elements far from the center,
// whose offsets span many columns (rows) that no neighbor has, and masks
// whose elements mostly lie where no neighbor can reach the image.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "images.h"
#include "operations.h"
#include "reference.h"
#include "tavmorphop_binary_tbb.h"

namespace {

using testing_support::Bytes;
using testing_support::call;
using testing_support::random_logical;
using testing_support::Sizes;

// Where a mask's true elements lie, in its column-major order.
enum class Pattern {
  kLastOnly,
  kFirstOnly,
  kBothEnds,
  kSparse,             // each element true with probability 0.03
  kSparseLastQuarter,  // the same within the last quarter, false before it
  kSparseMiddleHalf,   // the same within the middle half, false around it
  kAllTrue,
};

Bytes mask_of(Pattern pattern, std::uint64_t count, std::mt19937& rng) {
  Bytes mask(count, 0);
  switch (pattern) {
    case Pattern::kLastOnly:
      mask.back() = 1;
      break;
    case Pattern::kFirstOnly:
      mask.front() = 1;
      break;
    case Pattern::kBothEnds:
      mask.front() = 1;
      mask.back() = 1;
      break;
    case Pattern::kSparse:
      mask = random_logical(count, 0.03, rng);
      break;
    case Pattern::kSparseLastQuarter: {
      const Bytes quarter = random_logical(count - count * 3 / 4, 0.03, rng);
      std::copy(quarter.begin(), quarter.end(), mask.begin() + count * 3 / 4);
      mask.back() = 1;
      break;
    }
    case Pattern::kSparseMiddleHalf: {
      const Bytes half = random_logical(count / 2, 0.03, rng);
      std::copy(half.begin(), half.end(), mask.begin() + count / 4);
      mask[count / 4] = 1;
      mask[count / 4 + count / 2 - 1] = 1;
      break;
    }
    case Pattern::kAllTrue:
      mask.assign(count, 1);
      break;
  }
  return mask;
}

TEST(LongMasks, MatchReferenceThroughEveryExportTheyDefine) {
  const struct {
    const char* name;
    Sizes image;
    Sizes mask;
    Pattern pattern;
  } kCases[] = {
      // A row mask about twice the image's width with only its last element
      // true reaches one column past the image: a one-column interior.
      {"row, last element alone", {1, 41}, {1, 80}, Pattern::kLastOnly},
      {"column, last element alone", {41, 1}, {80, 1}, Pattern::kLastOnly},
      {"row, last element alone, 40001 columns", {1, 40001}, {1, 80000}, Pattern::kLastOnly},
      {"column, last element alone, 40001 rows", {40001, 1}, {80000, 1}, Pattern::kLastOnly},
      {"row, first element alone, three rows", {3, 41}, {1, 80}, Pattern::kFirstOnly},
      {"row, both ends: no interior", {3, 60}, {1, 119}, Pattern::kBothEnds},
      {"sparse row across a wide image", {6, 300}, {1, 599}, Pattern::kSparse},
      {"sparse column down a tall image", {300, 6}, {599, 1}, Pattern::kSparse},
      // Reaching right (down) only: an interior beside long border runs.
      {"sparse row reaching right", {5, 400}, {1, 399}, Pattern::kSparseLastQuarter},
      {"sparse column reaching down", {400, 5}, {399, 1}, Pattern::kSparseLastQuarter},
      // Reaching both ways: border runs on both sides store into the interior.
      {"sparse row reaching both ways", {5, 400}, {1, 599}, Pattern::kSparseMiddleHalf},
      {"sparse column reaching both ways", {400, 5}, {599, 1}, Pattern::kSparseMiddleHalf},
      {"sparse mask larger than the image both ways", {7, 9}, {40, 60}, Pattern::kSparse},
      {"all-true mask larger than the image both ways", {7, 9}, {40, 60}, Pattern::kAllTrue},
      {"long all-true row on a wide image", {4, 50}, {1, 301}, Pattern::kAllTrue},
      {"sparse 2-D mask reaching down and right",
       {60, 70},
       {101, 121},
       Pattern::kSparseLastQuarter},
      // Border columns (rows) with more lines of neighbors than positions,
      // which go through the N-dimensional runs: a one-line image, then
      // short images whose border columns a dilation reaches past into the
      // interior, from both sides at once or from each side apart.
      {"all-true row on a one-row image", {1, 301}, {1, 299}, Pattern::kAllTrue},
      {"all-true column on a one-column image", {301, 1}, {299, 1}, Pattern::kAllTrue},
      {"sparse row on a one-row image", {1, 301}, {1, 299}, Pattern::kSparse},
      {"sparse column on a one-column image", {301, 1}, {299, 1}, Pattern::kSparse},
      {"all-true row, reach meeting in the interior", {5, 400}, {1, 301}, Pattern::kAllTrue},
      {"all-true column, reach meeting in the interior", {400, 5}, {301, 1}, Pattern::kAllTrue},
      {"all-true row, reach apart", {4, 1000}, {1, 301}, Pattern::kAllTrue},
      {"all-true column, reach apart", {1000, 4}, {301, 1}, Pattern::kAllTrue},
      {"sparse row reaching right, short image", {3, 500}, {1, 399}, Pattern::kSparseLastQuarter},
      {"sparse column reaching down, narrow image",
       {500, 3},
       {399, 1},
       Pattern::kSparseLastQuarter},
      // One direction through line windows, the other through the
      // N-dimensional runs. Reaching one way, the dilation's reflected
      // neighbors clip the interior columns near an edge apart from the
      // others.
      {"sparse tall block: windowed columns, rows by runs", {300, 10}, {101, 3}, Pattern::kSparse},
      {"sparse wide block: columns by runs, windowed rows", {10, 300}, {3, 101}, Pattern::kSparse},
      {"sparse tall block reaching right", {300, 10}, {101, 3}, Pattern::kSparseLastQuarter},
      {"sparse taller block reaching right", {400, 8}, {201, 3}, Pattern::kSparseLastQuarter},
      {"sparse wide block reaching right", {10, 300}, {3, 101}, Pattern::kSparseLastQuarter},
      {"all-true tall block", {300, 10}, {101, 3}, Pattern::kAllTrue},
      {"all-true wide block", {10, 300}, {3, 101}, Pattern::kAllTrue},
      // No interior: the whole image is border.
      {"all-true row longer than a square image", {30, 30}, {1, 59}, Pattern::kAllTrue},
      {"all-true column longer than a square image", {30, 30}, {59, 1}, Pattern::kAllTrue},
      {"sparse row longer than a square image", {30, 30}, {1, 59}, Pattern::kSparse},
      {"sparse column longer than a square image", {30, 30}, {59, 1}, Pattern::kSparse},
      {"all-true row far longer than a one-row image", {1, 200}, {1, 801}, Pattern::kAllTrue},
  };
  for (const auto& c : kCases) {
    for (std::uint32_t seed = 0; seed < 3; ++seed) {
      std::mt19937 rng(seed);
      const Bytes mask = mask_of(c.pattern, reference::element_count(c.mask), rng);
      for (const double density : {0.5, 0.97}) {
        const Bytes in = random_logical(reference::element_count(c.image), density, rng);
        for (const auto& e : testing_support::kOperations) {
          if (e.family == testing_support::Family::kOnes33) continue;  // a mask of its own
          ASSERT_EQ(call(e.function, in, c.image, mask, c.mask),
                    e.reference(in, c.image, mask, c.mask))
              << e.name << ", " << c.name << ", seed=" << seed << " density " << density;
        }
      }
    }
  }
}

}  // namespace

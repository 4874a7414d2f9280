// Two-dimensional images of more than 2^31 elements, where linear indices no
// longer fit a signed 32-bit integer: 50000 x 50000 through the 3-by-3 and the
// arbitrary-mask functions. Rows and columns near the far edges, and the
// columns where indices pass 2^31, are compared with the result computed
// element by element from the definition. Needs about 5 GB; label large.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tavmorphop_binary_tbb.h"

namespace {

constexpr std::uint64_t kRows = 50000;
constexpr std::uint64_t kCols = 50000;
constexpr std::uint64_t kCount = kRows * kCols;
static_assert(kCount > (std::uint64_t{1} << 31) && kCount < (std::uint64_t{1} << 32));
// The first column whose elements all have indices of 2^31 or more.
constexpr std::uint64_t kPastSignedColumn = ((std::uint64_t{1} << 31) + kRows - 1) / kRows;
constexpr int kBand = 6;  // rows or columns checked at each place

using ExportedFunction = tavmorphop_binary_tbb_function;

struct Mask {
  std::uint32_t rows;
  std::uint32_t cols;
  std::vector<unsigned char> bytes;  // column-major
};

// 3 x 5, so that neighbors lie two columns (2 x 50000 indices) away; the
// center (1, 2) is false.
const Mask kWideMask = {3, 5, {1, 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1}};
const Mask kOnes33 = {3, 3, std::vector<unsigned char>(9, 1)};

// Scattered pseudo-random bits, cheap enough for bands of the whole image.
bool pattern_bit(std::uint64_t index, std::uint32_t one_in) {
  std::uint64_t x = index * 0x9E3779B97F4A7C15u;
  x ^= x >> 29;
  return x % one_in == 0;
}

class LargeImage : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    in_.reset(new unsigned char[kCount]);
    out_.reset(new unsigned char[kCount]);
  }
  static void TearDownTestSuite() {
    in_.reset();
    out_.reset();
  }

  // The rows and columns compared: far edges, near edges, and the columns
  // around the one where indices pass 2^31.
  template <typename Visit>
  static void for_each_checked(Visit&& visit) {
    const std::uint64_t column_starts[] = {0, kPastSignedColumn - kBand / 2, kCols - kBand};
    for (const std::uint64_t first : column_starts)
      for (std::uint64_t c = first; c < first + kBand; ++c)
        for (std::uint64_t r = 0; r < kRows; ++r) visit(r, c);
    for (std::uint64_t c = 0; c < kCols; ++c) {
      for (std::uint64_t r = 0; r < kBand; ++r) visit(r, c);
      for (std::uint64_t r = kRows - kBand; r < kRows; ++r) visit(r, c);
    }
  }

  // Fills the input with `background` and flips scattered elements of the
  // checked bands and of a margin around them.
  static void fill_input(unsigned char background, std::uint32_t one_in) {
    std::memset(in_.get(), background, kCount);
    for_each_checked([=](std::uint64_t r, std::uint64_t c) {
      for (std::uint64_t cc = (c == 0 ? 0 : c - 1); cc <= c + 1 && cc < kCols; ++cc) {
        const std::uint64_t e = r + cc * kRows;
        if (pattern_bit(e, one_in)) in_[e] = background == 0 ? 0x5A : 0;
      }
    });
  }

  // The definition, in 64-bit indices: dilation ORs the input at
  // (r - dr, c - dc), erosion ANDs it at (r + dr, c + dc), over the mask's true
  // elements inside the image.
  static unsigned char expected_at(bool dilation, const Mask& mask, std::uint64_t r,
                                   std::uint64_t c) {
    const auto center_row = static_cast<std::int64_t>((mask.rows - 1) / 2);
    const auto center_col = static_cast<std::int64_t>((mask.cols - 1) / 2);
    for (std::uint32_t j = 0; j < mask.cols; ++j) {
      for (std::uint32_t i = 0; i < mask.rows; ++i) {
        if (mask.bytes[i + j * mask.rows] == 0) continue;
        const std::int64_t sign = dilation ? -1 : 1;
        const std::int64_t rr = static_cast<std::int64_t>(r) + sign * (i - center_row);
        const std::int64_t cc = static_cast<std::int64_t>(c) + sign * (j - center_col);
        if (rr < 0 || cc < 0 || rr >= static_cast<std::int64_t>(kRows) ||
            cc >= static_cast<std::int64_t>(kCols))
          continue;
        const bool value =
            in_[static_cast<std::uint64_t>(rr) + static_cast<std::uint64_t>(cc) * kRows] != 0;
        if (dilation && value) return 1;
        if (!dilation && !value) return 0;
      }
    }
    return dilation ? 0 : 1;
  }

  static void expect_bands_match(ExportedFunction function, bool dilation, const Mask& mask) {
    fill_input(dilation ? 0 : 1, dilation ? 7 : 13);
    std::memset(out_.get(), 0xAB, kCount);
    const double in_size[2] = {static_cast<double>(kRows), static_cast<double>(kCols)};
    const double mask_size[2] = {static_cast<double>(mask.rows), static_cast<double>(mask.cols)};
    function(in_.get(), in_size, 2, mask.bytes.data(), mask_size, 2, out_.get());
    std::uint64_t wrong = 0;
    std::uint64_t first_wrong = 0;
    for_each_checked([&](std::uint64_t r, std::uint64_t c) {
      const std::uint64_t e = r + c * kRows;
      if (out_[e] == expected_at(dilation, mask, r, c)) return;
      if (wrong++ == 0) first_wrong = e;
    });
    EXPECT_EQ(wrong, 0u) << "first wrong element at index " << first_wrong << " (row "
                         << first_wrong % kRows << ", column " << first_wrong / kRows << ")";
  }

  static std::unique_ptr<unsigned char[]> in_;
  static std::unique_ptr<unsigned char[]> out_;
};

std::unique_ptr<unsigned char[]> LargeImage::in_;
std::unique_ptr<unsigned char[]> LargeImage::out_;

// One test, so that the 5 GB are allocated once.
TEST_F(LargeImage, FarEdgesMatchTheDefinition) {
  const struct {
    const char* name;
    ExportedFunction function;
    bool dilation;
    const Mask& mask;
  } kCases[] = {
      {"dilate_binary_ones33_tbb", dilate_binary_ones33_tbb, true, kOnes33},
      {"erode_binary_ones33_tbb", erode_binary_ones33_tbb, false, kOnes33},
      {"dilate_binary_twod_tbb", dilate_binary_twod_tbb, true, kWideMask},
      {"erode_binary_twod_tbb", erode_binary_twod_tbb, false, kWideMask},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    expect_bands_match(c.function, c.dilation, c.mask);
  }
}

}  // namespace

/*
 * Checks how sizes passed as doubles become unsigned 32-bit integers: one at a time, as a counted
 * list, and as the rows and columns of an image. The single conversion is tested first, because
 * the expectations for the list and the extents build on its results, for the count as well as for
 * the elements. Where no size should be read, the tests pass a null pointer, so that an early read
 * would crash.
 */
#include "size_conversion.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

using tavmorphop::size_from_double;

TEST(SizeFromDouble, TruncatesAndWrapsModulo2To32) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    std::uint32_t expected;
  } kCases[] = {
      {3.9, 3},
      {2.9, 2},
      {-0.5, 0},
      {-0.0, 0},
      {-1.0, 4294967295u},
      {-2.5, 4294967294u},          // truncation toward zero, then wrap
      {4294967295.0, 4294967295u},  // 2^32 - 1
      {4294967296.0 + 3.0, 3},      // 2^32 + 3
      {kNaN, 0},
      {kInf, 0},
      {-kInf, 0},
      {0x1p63, 0},  // magnitude 2^63: outside int64
      {-0x1p63, 0},
      {std::nextafter(0x1p63, 0.0), 0xFFFFFC00u},  // 2^63 - 1024, the largest below 2^63
      {0x1p40 + 5.0, 5},
      {-(0x1p40 + 5.0), 4294967291u},  // -5 modulo 2^32
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(size_from_double(c.value), c.expected);
  }
}

// A conversion that followed the current mode would fail here: 2.9 would become 3 under FE_UPWARD,
// and -0.5 would become -1 under FE_DOWNWARD, which wraps to 4294967295.
TEST(SizeFromDouble, LeavesTheRoundingModeAlone) {
  const int saved = std::fegetround();
  for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TONEAREST, FE_TOWARDZERO}) {
    ASSERT_EQ(std::fesetround(mode), 0);
    EXPECT_EQ(size_from_double(2.9), 2u);
    EXPECT_EQ(size_from_double(-0.5), 0u);
    EXPECT_EQ(std::fegetround(), mode);
  }
  // The mode is state of the thread and would otherwise carry over into later tests.
  std::fesetround(saved);
}

TEST(SizeVectorFromDoubles, ConvertsEveryElement) {
  const double sizes[] = {3.9, -1, 0x1p32 + 7};
  EXPECT_EQ(tavmorphop::size_vector_from_doubles(sizes, 3.0),
            (std::vector<std::uint32_t>{3, 4294967295u, 7}));
  EXPECT_EQ(tavmorphop::size_vector_from_doubles(sizes, 2.7),
            (std::vector<std::uint32_t>{3, 4294967295u}));
}

TEST(SizeVectorFromDoubles, CountsThatConvertToZeroGiveAnEmptyVector) {
  for (const double count : {0.0, -0.5, std::numeric_limits<double>::quiet_NaN(), 0x1p63}) {
    SCOPED_TRACE(count);
    // The sizes are never read for an empty vector.
    EXPECT_TRUE(tavmorphop::size_vector_from_doubles(nullptr, count).empty());
  }
}

TEST(SizeVectorFromDoubles, TooLongThrowsLengthErrorBeforeReadingSizes) {
  // As a count, -1.0 wraps to 4294967295 elements, and 2^30 elements of four bytes are already
  // 2^32 bytes.
  for (const double count : {-1.0, 0x1p30, 0x1p32 - 1}) {
    SCOPED_TRACE(count);
    try {
      tavmorphop::size_vector_from_doubles(nullptr, count);
      ADD_FAILURE() << "no exception";
    } catch (const std::length_error& e) {
      EXPECT_STREQ(e.what(), "vector<T> too long");
    }
  }
}

TEST(RowsAndColumns, ReadsTheFirstTwoSizesOnly) {
  const double in_size[] = {3.9, 4.2, 17};
  const auto extent = tavmorphop::rows_and_columns(in_size);
  EXPECT_EQ(extent.rows, 3u);
  EXPECT_EQ(extent.columns, 4u);
}

}  // namespace

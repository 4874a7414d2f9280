// The vector reductions on every instruction set compiled in and runnable
// here, against a byte-by-byte reference: every length around the vector
// widths, every alignment of sources and output (sources aligned alike
// included), in place, source counts on both sides of what one pass takes,
// and blocks of segments with a stride of their own per source, also in
// place.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "simd/logical_reduce.h"
#include "simd_targets.h"

namespace {

using tavmorphop::simd::all_of_bytes;
using tavmorphop::simd::all_of_columns;
using tavmorphop::simd::all_true;
using tavmorphop::simd::all_true_columns;
using tavmorphop::simd::all_true_columns_settling;
using tavmorphop::simd::any_of_bytes;
using tavmorphop::simd::any_of_columns;
using tavmorphop::simd::any_true;
using tavmorphop::simd::any_true_columns;
using tavmorphop::simd::any_true_columns_settling;
using Function = void (*)(const unsigned char* const*, std::size_t, unsigned char*, std::size_t);

struct Reduction {
  const char* name;
  Function function;
  // Reference for one position, from the source bytes there.
  unsigned char (*expected)(const std::vector<unsigned char>&);
};

unsigned char expected_any(const std::vector<unsigned char>& bytes) {
  for (const unsigned char b : bytes)
    if (b != 0) return 1;
  return 0;
}
unsigned char expected_all(const std::vector<unsigned char>& bytes) {
  for (const unsigned char b : bytes)
    if (b == 0) return 0;
  return 1;
}
unsigned char expected_max(const std::vector<unsigned char>& bytes) {
  unsigned char m = 0;
  for (const unsigned char b : bytes) m = b > m ? b : m;
  return m;
}
unsigned char expected_min(const std::vector<unsigned char>& bytes) {
  unsigned char m = 255;
  for (const unsigned char b : bytes) m = b < m ? b : m;
  return m;
}

const Reduction kReductions[] = {{"any_true", any_true, expected_any},
                                 {"all_true", all_true, expected_all},
                                 {"any_of_bytes", any_of_bytes, expected_max},
                                 {"all_of_bytes", all_of_bytes, expected_min}};

using ColumnsFunction = void (*)(const unsigned char* const*, const std::size_t*, std::size_t,
                                 unsigned char*, std::size_t, std::size_t, std::size_t);
struct ColumnsReduction {
  const char* name;
  ColumnsFunction function;
  unsigned char (*expected)(const std::vector<unsigned char>&);
  bool needs_source;
};
const ColumnsReduction kColumnsReductions[] = {
    {"any_true_columns", any_true_columns, expected_any, false},
    {"all_true_columns", all_true_columns, expected_all, false},
    {"any_true_columns_settling", any_true_columns_settling, expected_any, false},
    {"all_true_columns_settling", all_true_columns_settling, expected_all, false},
    {"any_of_columns", any_of_columns, expected_max, true},
    {"all_of_columns", all_of_columns, expected_min, true}};

// Runs `check` once per instruction set, with dispatch forced to it and
// checked to have followed.
template <typename Check>
void for_each_target(Check&& check) {
  ASSERT_FALSE(testing_support::simd_targets().empty());
  testing_support::for_each_simd_target([&] {
    ASSERT_STREQ(tavmorphop::simd::instruction_set(), hwy::TargetName(hwy::SupportedTargets()));
    check();
  });
}

// Bytes mostly 0 and small values, so that both reductions see zeros often.
std::vector<unsigned char> random_bytes(std::size_t n, std::mt19937& rng) {
  std::uniform_int_distribution<int> pick(0, 9);
  std::vector<unsigned char> bytes(n);
  for (auto& b : bytes) {
    const int p = pick(rng);
    b = static_cast<unsigned char>(p < 3 ? 0 : p < 8 ? 1 : p * 28);
  }
  return bytes;
}

TEST(SimdReduce, EveryLengthAlignmentAndCountOnEveryTarget) {
  for_each_target([] {
    std::mt19937 rng(11);
    const std::size_t kSlack = 40;  // room for the offsets below
    for (const Reduction& reduction : kReductions) {
      const bool needs_source =
          reduction.function == any_of_bytes || reduction.function == all_of_bytes;
      for (std::size_t count : {0, 1, 2, 3, 9, 12, 13, 23, 24, 30}) {
        if (needs_source && count == 0) continue;
        for (std::size_t n = 0; n <= 140; n += (n < 70 ? 1 : 7)) {
          const std::size_t shift = rng() % 33;
          std::vector<std::vector<unsigned char>> data;
          std::vector<const unsigned char*> sources;
          for (std::size_t s = 0; s < count; ++s) data.push_back(random_bytes(n + kSlack, rng));
          for (std::size_t s = 0; s < count; ++s)
            sources.push_back(data[s].data() + (s + shift) % 37);
          std::vector<unsigned char> out(n + kSlack, 0xA5);
          unsigned char* target = out.data() + shift;
          reduction.function(sources.data(), count, target, n);
          for (std::size_t i = 0; i < n + kSlack; ++i) {
            if (i < shift || i >= shift + n) {
              ASSERT_EQ(out[i], 0xA5) << reduction.name << " wrote outside, n " << n;
              continue;
            }
            std::vector<unsigned char> column;
            for (const auto* s : sources) column.push_back(s[i - shift]);
            ASSERT_EQ(out[i], reduction.expected(column))
                << reduction.name << " count " << count << " n " << n << " i " << i - shift
                << " shift " << shift;
          }
        }
      }
    }
  });
}

// Sources that share one alignment, as the columns of an image whose row
// count is a multiple of the vector do: every shared offset within a cache
// line, all sources alike or all but one, the output at another offset, and
// segments on both sides of the length from which loads are aligned.
TEST(SimdReduce, SourcesAlignedAlikeOnEveryTarget) {
  for_each_target([] {
    std::mt19937 rng(15);
    constexpr std::size_t kLine = 64;
    for (const Reduction& reduction : kReductions) {
      for (std::size_t count : {2, 3, 8, 15}) {
        for (const bool odd_one_out : {false, true}) {
          for (std::size_t n : {64, 200, 1029}) {
            for (std::size_t offset = 0; offset < kLine; ++offset) {
              // One buffer aligned to a line, the sources `stride` apart.
              const std::size_t stride = n + 2 * kLine - n % kLine;
              std::vector<unsigned char> data = random_bytes((count + 1) * stride + kLine, rng);
              const auto base_shift =
                  (kLine - reinterpret_cast<std::uintptr_t>(data.data()) % kLine) % kLine;
              const unsigned char* base = data.data() + base_shift + offset;
              std::vector<const unsigned char*> sources;
              for (std::size_t s = 0; s < count; ++s) sources.push_back(base + s * stride);
              if (odd_one_out) sources[count / 2] += 1;
              std::vector<unsigned char> out(n + kLine, 0xA5);
              unsigned char* target = out.data() + 1 + offset % 7;
              reduction.function(sources.data(), count, target, n);
              for (std::size_t i = 0; i < n; ++i) {
                std::vector<unsigned char> column;
                for (const auto* source : sources) column.push_back(source[i]);
                ASSERT_EQ(target[i], reduction.expected(column))
                    << reduction.name << " count " << count << " n " << n << " offset " << offset
                    << " odd one out " << odd_one_out << " i " << i;
              }
              ASSERT_EQ(target[-1], 0xA5) << reduction.name << " wrote before, n " << n;
              ASSERT_EQ(target[n], 0xA5) << reduction.name << " wrote after, n " << n;
            }
          }
        }
      }
    }
  });
}

// The output may be the first source: the reductions accumulate in place.
TEST(SimdReduce, InPlaceOnEveryTarget) {
  for_each_target([] {
    std::mt19937 rng(12);
    for (const Reduction& reduction : kReductions) {
      for (std::size_t count : {1, 2, 5, 12, 14, 27}) {
        for (std::size_t n : {1, 15, 31, 32, 33, 64, 100, 129, 1000}) {
          std::vector<std::vector<unsigned char>> data;
          for (std::size_t s = 0; s < count; ++s) data.push_back(random_bytes(n + 3, rng));
          std::vector<const unsigned char*> sources;
          for (std::size_t s = 0; s < count; ++s) sources.push_back(data[s].data() + s % 4);
          std::vector<unsigned char> expected(n);
          for (std::size_t i = 0; i < n; ++i) {
            std::vector<unsigned char> column;
            for (const auto* s : sources) column.push_back(s[i]);
            expected[i] = reduction.expected(column);
          }
          unsigned char* acc = data[0].data();
          reduction.function(sources.data(), count, acc, n);
          ASSERT_EQ(std::vector<unsigned char>(acc, acc + n), expected)
              << reduction.name << " count " << count << " n " << n;
        }
      }
    }
  });
}

// Blocks of segments: every source steps by a stride of its own (as input
// columns and scratch levels do side by side), the output by another; the
// lengths go around the vector widths, the starts anywhere, and the counts
// across one pass's limit. Bytes between the output segments stay as they
// were.
TEST(SimdReduce, BlocksOfColumnsOnEveryTarget) {
  for_each_target([] {
    std::mt19937 rng(13);
    for (const ColumnsReduction& reduction : kColumnsReductions) {
      for (std::size_t count : {0, 1, 4, 17, 24, 25, 31}) {
        if (reduction.needs_source && count == 0) continue;
        for (std::size_t n : {1, 5, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 200}) {
          for (std::size_t columns : {1, 2, 3, 16}) {
            std::vector<std::vector<unsigned char>> data;
            std::vector<const unsigned char*> sources;
            std::vector<std::size_t> strides;
            for (std::size_t s = 0; s < count; ++s) {
              const std::size_t stride = n + rng() % 40;
              const std::size_t shift = rng() % 33;
              data.push_back(random_bytes(shift + stride * columns, rng));
              sources.push_back(data.back().data() + shift);
              strides.push_back(stride);
            }
            const std::size_t out_stride = n + rng() % 9;
            const std::size_t out_shift = rng() % 33;
            std::vector<unsigned char> out(out_shift + out_stride * columns + 8, 0xA5);
            reduction.function(sources.data(), strides.data(), count, out.data() + out_shift,
                               out_stride, n, columns);
            for (std::size_t k = 0; k < out.size(); ++k) {
              const std::size_t j = (k - out_shift) / out_stride;
              const std::size_t i = (k - out_shift) % out_stride;
              if (k < out_shift || j >= columns || i >= n) {
                ASSERT_EQ(out[k], 0xA5) << reduction.name << " wrote outside, n " << n;
                continue;
              }
              std::vector<unsigned char> bytes;
              for (std::size_t s = 0; s < count; ++s)
                bytes.push_back(sources[s][j * strides[s] + i]);
              ASSERT_EQ(out[k], reduction.expected(bytes))
                  << reduction.name << " count " << count << " n " << n << " column " << j << " i "
                  << i;
            }
          }
        }
      }
    }
  });
}

// A block whose output is its first source, segment for segment (the same
// start and stride), accumulates in place, as a combination taken in
// several passes does; the bytes between the segments stay as they were.
TEST(SimdReduce, BlocksInPlaceOnEveryTarget) {
  for_each_target([] {
    std::mt19937 rng(14);
    for (const ColumnsReduction& reduction : kColumnsReductions) {
      for (std::size_t count : {1, 2, 8, 15, 30}) {
        for (std::size_t n : {1, 31, 32, 33, 64, 65, 100, 129, 300}) {
          for (std::size_t columns : {1, 3}) {
            const std::size_t stride = n + rng() % 40;
            const std::size_t shift = rng() % 64;
            std::vector<std::vector<unsigned char>> data;
            std::vector<const unsigned char*> sources;
            std::vector<std::size_t> strides;
            for (std::size_t s = 0; s < count; ++s) {
              data.push_back(random_bytes(shift + stride * columns, rng));
              sources.push_back(data.back().data() + shift);
              strides.push_back(stride);
            }
            std::vector<unsigned char> expected = data[0];
            for (std::size_t j = 0; j < columns; ++j) {
              for (std::size_t i = 0; i < n; ++i) {
                std::vector<unsigned char> bytes;
                for (const auto* source : sources) bytes.push_back(source[j * stride + i]);
                expected[shift + j * stride + i] = reduction.expected(bytes);
              }
            }
            reduction.function(sources.data(), strides.data(), count, data[0].data() + shift,
                               stride, n, columns);
            ASSERT_EQ(data[0], expected) << reduction.name << " count " << count << " n " << n
                                         << " columns " << columns << " shift " << shift;
          }
        }
      }
    }
  });
}

// The settling passes stop reading sources where a vector pair's
// combination can no longer change. Sources made of 32-byte stretches that
// are all false, all true or mixed, so that some pairs settle after two or
// four sources and others not, with the later sources still able to change
// an unsettled byte; the output must match the reference everywhere.
TEST(SimdReduce, SettlingPassesOnEveryTarget) {
  for_each_target([] {
    std::mt19937 rng(16);
    const auto stretches = [&](std::size_t n) {
      std::vector<unsigned char> bytes = random_bytes(n, rng);
      for (std::size_t at = 0; at < n; at += 32) {
        const unsigned kind = rng() % 3;
        if (kind == 2) continue;
        for (std::size_t i = at; i < std::min(n, at + 32); ++i)
          bytes[i] = kind == 0 ? 0 : static_cast<unsigned char>(1 + rng() % 255);
      }
      return bytes;
    };
    const ColumnsReduction settling[] = {
        {"any_true_columns_settling", any_true_columns_settling, expected_any, false},
        {"all_true_columns_settling", all_true_columns_settling, expected_all, false}};
    for (const ColumnsReduction& reduction : settling) {
      for (std::size_t count : {7, 8, 9, 12, 13, 17, 24, 25, 31}) {
        for (std::size_t n : {1, 33, 64, 65, 128, 129, 200, 1000}) {
          for (std::size_t columns : {1, 3}) {
            std::vector<std::vector<unsigned char>> data;
            std::vector<const unsigned char*> sources;
            std::vector<std::size_t> strides;
            for (std::size_t s = 0; s < count; ++s) {
              const std::size_t stride = n + rng() % 40;
              data.push_back(stretches(stride * columns));
              sources.push_back(data.back().data());
              strides.push_back(stride);
            }
            std::vector<unsigned char> out(n * columns, 0xA5);
            reduction.function(sources.data(), strides.data(), count, out.data(), n, n, columns);
            for (std::size_t j = 0; j < columns; ++j) {
              for (std::size_t i = 0; i < n; ++i) {
                std::vector<unsigned char> bytes;
                for (std::size_t s = 0; s < count; ++s)
                  bytes.push_back(sources[s][j * strides[s] + i]);
                ASSERT_EQ(out[j * n + i], reduction.expected(bytes))
                    << reduction.name << " count " << count << " n " << n << " column " << j
                    << " i " << i;
              }
            }
          }
        }
      }
    }
  });
}

}  // namespace

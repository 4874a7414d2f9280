// The border pass's tile moves on every instruction set compiled in and
// runnable here, against a byte-by-byte reference: every row range [lo, hi)
// of a tile, both kinds of store, image bytes of any value, and buffers that
// end where the tile's last column does, so that a read past the bytes a tile
// covers shows under the address sanitizer.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "simd/byte_tiles.h"
#include "simd_targets.h"

namespace {

using tavmorphop::simd::kTileBytes;
using tavmorphop::simd::load_tile;
using tavmorphop::simd::store_tile;

constexpr std::size_t kColumnStride = 37;
constexpr std::size_t kRowStride = 21;

// Bytes a tile of rows [lo, hi) covers in each column.
std::size_t covered(std::uint32_t hi) {
  return hi <= kTileBytes / 2 ? kTileBytes / 2 : kTileBytes;
}

// Zero often, 1 often, and other values, which count as true.
std::vector<unsigned char> random_bytes(std::size_t n, std::mt19937& rng) {
  std::vector<unsigned char> bytes(n);
  for (auto& b : bytes) {
    const unsigned p = rng() % 4;
    b = static_cast<unsigned char>(p == 0 ? 0 : p == 1 ? 1 : rng() % 256);
  }
  return bytes;
}

TEST(SimdTiles, LoadEveryRowRangeOnEveryTarget) {
  testing_support::for_each_simd_target([] {
    std::mt19937 rng(3);
    for (std::uint32_t lo = 0; lo < kTileBytes; ++lo) {
      for (std::uint32_t hi = lo + 1; hi <= kTileBytes; ++hi) {
        const auto image = random_bytes((kTileBytes - 1) * kColumnStride + covered(hi), rng);
        std::vector<unsigned char> block((hi - lo) * kRowStride, 0xA5);
        load_tile(image.data(), kColumnStride, lo, hi, block.data(), kRowStride);
        for (std::size_t i = 0; i < hi - lo; ++i) {
          for (std::size_t j = 0; j < kRowStride; ++j) {
            const unsigned char expected =
                j < kTileBytes ? image[j * kColumnStride + lo + i] : 0xA5;
            ASSERT_EQ(block[i * kRowStride + j], expected)
                << "rows [" << lo << ", " << hi << ") block row " << i << " byte " << j;
          }
        }
      }
    }
  });
}

TEST(SimdTiles, StoreEveryRowRangeOnEveryTarget) {
  testing_support::for_each_simd_target([] {
    std::mt19937 rng(5);
    for (const bool or_into : {false, true}) {
      for (std::uint32_t lo = 0; lo < kTileBytes; ++lo) {
        for (std::uint32_t hi = lo + 1; hi <= kTileBytes; ++hi) {
          const auto before = random_bytes((kTileBytes - 1) * kColumnStride + covered(hi), rng);
          const auto block = random_bytes((hi - lo) * kRowStride, rng);
          auto image = before;
          store_tile(block.data(), kRowStride, lo, hi, or_into, image.data(), kColumnStride);
          for (std::size_t k = 0; k < image.size(); ++k) {
            const std::size_t j = k / kColumnStride;
            const std::size_t i = k % kColumnStride;
            unsigned char expected = before[k];
            if (i >= lo && i < hi) {
              const bool set = block[(i - lo) * kRowStride + j] != 0 || (or_into && before[k] != 0);
              expected = set ? 1 : 0;
            }
            ASSERT_EQ(image[k], expected) << (or_into ? "or_into " : "") << "rows [" << lo << ", "
                                          << hi << ") column " << j << " byte " << i;
          }
        }
      }
    }
  });
}

}  // namespace

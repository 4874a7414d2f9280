#include "leptonica_packing.h"

#include <array>
#include <bit>
#include <cstring>

namespace bench {
namespace {

// Eight bytes at a time through one 64-bit word, whose byte i is element i.
static_assert(std::endian::native == std::endian::little);

// The eight bytes' truth values as the bits of one byte, the first byte in the
// most significant bit. Folding each byte onto its low bit makes every byte 0
// or 1; the multiplication then moves byte i's bit to bit 63 - i, where no two
// partial products meet, so nothing carries.
std::uint32_t pack_eight(const unsigned char* bytes) {
  std::uint64_t v;
  std::memcpy(&v, bytes, sizeof v);
  v |= v >> 4;
  v |= v >> 2;
  v |= v >> 1;
  v &= 0x0101010101010101u;
  return static_cast<std::uint32_t>((v * 0x8040201008040201u) >> 56);
}

// The eight bytes 0 or 1 of each byte value, its most significant bit first.
const std::array<std::uint64_t, 256> kUnpackedBytes = [] {
  std::array<std::uint64_t, 256> table{};
  for (unsigned value = 0; value < 256; ++value) {
    for (unsigned i = 0; i < 8; ++i) {
      table[value] |= static_cast<std::uint64_t>((value >> (7 - i)) & 1u) << (8 * i);
    }
  }
  return table;
}();

}  // namespace

void pack_row(const unsigned char* bytes, std::uint32_t width, std::uint32_t* words) {
  std::uint32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    *words++ = pack_eight(bytes + x) << 24 | pack_eight(bytes + x + 8) << 16 |
               pack_eight(bytes + x + 16) << 8 | pack_eight(bytes + x + 24);
  }
  if (x == width) return;
  // Tail: the last word's width % 32 pixels, one at a time.
  std::uint32_t word = 0;
  for (std::uint32_t bit = 31; x < width; ++x, --bit) word |= (bytes[x] != 0 ? 1u : 0u) << bit;
  *words = word;
}

void unpack_row(const std::uint32_t* words, std::uint32_t width, unsigned char* bytes) {
  std::uint32_t x = 0;
  for (; x + 32 <= width; x += 32) {
    const std::uint32_t word = *words++;
    for (int k = 0; k < 4; ++k) {
      std::memcpy(bytes + x + 8 * k, &kUnpackedBytes[(word >> (24 - 8 * k)) & 0xFFu], 8);
    }
  }
  // Tail: the last word's width % 32 pixels, one at a time.
  for (std::uint32_t bit = 31; x < width; ++x, --bit) bytes[x] = (*words >> bit) & 1u;
}

}  // namespace bench

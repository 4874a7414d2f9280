/*
 * Reads samples out of packed rows and reduces each pixel to 0 or 1. Both decoding methods use the
 * same per-pixel test, which stops at the first true color sample; decode bypasses it for two
 * simple layouts. The constructor's checks are what let the sample code shift and index without
 * further tests.
 */
#include "pixel_decoder.h"

#include <cstring>

#include "error.h"

namespace morphop {

PixelDecoder::PixelDecoder(unsigned bits, unsigned samples_per_pixel, unsigned color_samples,
                           std::vector<unsigned char> true_values)
    : bits_(bits),
      samples_per_pixel_(samples_per_pixel),
      color_samples_(color_samples),
      true_values_(std::move(true_values)) {
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
    throw Error(std::to_string(bits) + " bits per sample are not supported");
  if (color_samples == 0 || color_samples > samples_per_pixel)
    throw Error("pixels without color samples are not supported");
  // Samples index the table directly, so 4-bit samples need all 16 entries.
  if (!true_values_.empty() && true_values_.size() != (std::size_t{1} << bits))
    throw Error("a table of true values needs one entry per sample value");
}

std::uint64_t PixelDecoder::row_bytes(std::uint64_t width) const {
  // Rounds up to whole bytes: 10 pixels of three 1-bit samples are 30 bits and take 4 bytes.
  return (width * samples_per_pixel_ * bits_ + 7) / 8;
}

std::uint32_t PixelDecoder::sample(const unsigned char* row, std::uint64_t index) const {
  switch (bits_) {
    case 8:
      return row[index];
    case 16: {
      std::uint16_t value;
      // memcpy avoids an unaligned read. The value comes in the machine's byte order, which makes
      // no difference to a test for zero.
      std::memcpy(&value, row + 2 * index, 2);
      return value;
    }
    default: {
      const std::uint64_t bit = index * bits_;
      // With 2 bits, sample 5 starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4 and masked
      // with 3. Widths of 1, 2 and 4 divide 8, so no sample spans two bytes.
      return (row[bit / 8] >> (8 - bits_ - bit % 8)) & ((1u << bits_) - 1);
    }
  }
}

bool PixelDecoder::is_true(const unsigned char* row, std::uint64_t pixel) const {
  for (unsigned k = 0; k < color_samples_; ++k) {
    // Color samples must come first in a pixel, as those after them are skipped.
    const std::uint32_t value = sample(row, pixel * samples_per_pixel_ + k);
    if (true_values_.empty() ? value != 0 : true_values_[value] != 0) return true;
  }
  return false;
}

void PixelDecoder::decode(const unsigned char* row, std::uint64_t width, unsigned char* out) const {
  // The two common masks, bilevel and 8-bit gray, without the general path's per-sample work.
  if (samples_per_pixel_ == 1 && true_values_.empty() && bits_ == 1) {
    for (std::uint64_t x = 0; x < width; ++x) out[x] = (row[x / 8] >> (7 - x % 8)) & 1;
    return;
  }
  if (samples_per_pixel_ == 1 && true_values_.empty() && bits_ == 8) {
    for (std::uint64_t x = 0; x < width; ++x) out[x] = row[x] != 0;
    return;
  }
  for (std::uint64_t x = 0; x < width; ++x) out[x] = is_true(row, x);
}

void PixelDecoder::decode_or(const unsigned char* row, std::uint64_t width,
                             unsigned char* out) const {
  // The caller must have set `out` beforehand, since its old values are kept where the row is
  // false.
  for (std::uint64_t x = 0; x < width; ++x) out[x] |= is_true(row, x);
}

}  // namespace morphop

// Turns rows of packed pixels, as PNG and TIFF store them, into logical
// elements: a pixel is true when one of its color samples is (alpha is not a
// color sample). Which sample values are true depends on the file: nonzero,
// not the white of a min-is-white image, or a palette entry that is not black.
#ifndef MORPHOP_PIXEL_DECODER_H
#define MORPHOP_PIXEL_DECODER_H

#include <cstdint>
#include <vector>

namespace morphop {

class PixelDecoder {
 public:
  // `bits` per sample is 1, 2, 4, 8 or 16 (16-bit samples in either byte
  // order unless a table is given, then in the machine's); samples are packed
  // most significant bit first, rows start on a byte. `true_values`, when not
  // empty, says for each sample value whether it is true; empty means nonzero.
  PixelDecoder(unsigned bits, unsigned samples_per_pixel, unsigned color_samples,
               std::vector<unsigned char> true_values = {});

  // Bytes of one packed row of `width` pixels.
  std::uint64_t row_bytes(std::uint64_t width) const;

  // Writes `width` elements of 0 or 1 to `out`.
  void decode(const unsigned char* row, std::uint64_t width, unsigned char* out) const;

  // Ors the row into `out` (for images that store each sample in a plane of
  // its own, given here with samples_per_pixel 1).
  void decode_or(const unsigned char* row, std::uint64_t width, unsigned char* out) const;

 private:
  std::uint32_t sample(const unsigned char* row, std::uint64_t index) const;
  bool is_true(const unsigned char* row, std::uint64_t pixel) const;

  unsigned bits_;
  unsigned samples_per_pixel_;
  unsigned color_samples_;
  std::vector<unsigned char> true_values_;
};

}  // namespace morphop

#endif

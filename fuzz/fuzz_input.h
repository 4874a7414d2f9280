// Reads a fuzzer's bytes as the pieces of one call: small integers, logical
// bytes, and sizes and counts written as doubles in the many forms a host may
// use for the same value. Each decoded double comes with the value the
// library must make of it, worked out here from the form chosen, not by the
// library's conversion.
#ifndef TAVMORPHOP_FUZZ_FUZZ_INPUT_H
#define TAVMORPHOP_FUZZ_FUZZ_INPUT_H

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace fuzzing {

// A size or count as the caller writes it, and what it converts to; a count
// that is too_long converts above 2^30 - 1 and must raise std::length_error.
struct EncodedSize {
  double value;
  std::uint32_t converted;
  bool too_long;
};

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  // The next byte; 0 once the input is used up.
  std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
  std::size_t remaining() const { return size_ - position_; }

  // An integer from 0 to limit.
  std::uint32_t up_to(std::uint32_t limit) { return byte() % (limit + 1); }

  // A size of at most max_size, in one of the forms below.
  EncodedSize size(std::uint32_t max_size) { return encode(byte(), up_to(max_size), false); }

  // A count of at most max_count, or now and then one that converts above
  // 2^30 - 1.
  EncodedSize count(std::uint32_t max_count) { return encode(byte(), up_to(max_count), true); }

  // Exactly n, in one of the forms that keep n.
  EncodedSize exactly(std::uint32_t n) {
    const std::uint8_t form = byte() % (kWrappingForms + 1);
    return encode(form < kWrappingForms ? form : kPlainForm, n, false);
  }

 private:
  // Forms (mod 32): 0 to 4 keep n through truncation or wrapping, 5 to 15
  // give 0 whatever n is, 16 to 22 are too long counts (n itself for sizes),
  // the rest are n itself.
  static constexpr std::uint8_t kWrappingForms = 5;
  static constexpr std::uint8_t kPlainForm = 31;

  static EncodedSize encode(std::uint8_t form, std::uint32_t n, bool allow_too_long) {
    const double kNaN = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    // Doubles that convert to 0 whatever n is.
    static const double kZeros[] = {kNaN,    kInf,  -kInf,  -0.5,   -0.0,   0x1p63,
                                    -0x1p63, 1e300, 0x1p64, 5e-324, -0x1p70};
    // Counts that convert above 2^30 - 1: -1 gives 2^32 - 1, -1.5 truncates
    // to -1, 2^30 is one too many, -2^31 wraps to 2^31.
    static const double kTooLong[] = {-1.0,       -1.5,    0x1p30,    0x1p30 + 0.5,
                                      0x1p32 - 1, -0x1p31, 0x1p33 - 1};
    const double whole = n;
    switch (form % 32) {
      case 0:
        return {whole + 0.9, n, false};  // the fraction is cut off
      case 1:
        return {whole - 0x1p32, n, false};  // negative, wraps modulo 2^32
      case 2:
        return {whole + 0x1p32, n, false};  // 2^32 more, wraps
      case 3:
        return {whole + 0x1p32 * 12345 + 0.5, n, false};
      case 4:
        return {whole - 0x1p40, n, false};  // -2^40 is 0 modulo 2^32
      default:
        break;
    }
    const unsigned zero_form = form % 32 - kWrappingForms;
    if (zero_form < std::size(kZeros)) return {kZeros[zero_form], 0, false};
    const unsigned long_form = zero_form - std::size(kZeros);
    if (allow_too_long && long_form < std::size(kTooLong)) return {kTooLong[long_form], 0, true};
    return {whole, n, false};
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

}  // namespace fuzzing

#endif

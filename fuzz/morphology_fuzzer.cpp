// libFuzzer target: each input becomes one call of one of the six functions,
// inside the caller's limits and a small element budget, with sizes and counts
// given as doubles in every form that converts to the same value, and counts
// that convert above 2^30 - 1. The result must equal the brute-force
// reference (ones33 only with its own mask), a too long count must raise
// std::length_error and leave out untouched; ASan and UBSan watch the rest.
//
// Input layout, one byte each unless said otherwise (missing bytes read as 0):
//   function (mod 6), then for the N-dimensional pair the image's count and
//   its sizes, for the others rows, columns, any number for num_in_dims and
//   up to two ignored sizes; then the mask: for ones33 a byte choosing its own
//   mask, else the mask's count and sizes; then the mask's bytes, then the
//   image's elements as bits (repeated when the input runs out).
//   Each size and count is two bytes: the form of the double, the value.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "reference.h"
#include "tavmorphop_binary_tbb.h"

namespace {

using fuzzing::EncodedSize;
using fuzzing::FuzzInput;
using reference::Bytes;
using reference::Sizes;

// Small enough for the reference to keep the fuzzer fast, large enough that
// the interior of a two-dimensional image (grain 1000) is split.
constexpr std::uint64_t kMaxImageElements = 4096;
constexpr std::uint64_t kMaxMaskElements = 64;

enum class Family { kNd, kTwod, kOnes33 };

using ExportedFunction = tavmorphop_binary_tbb_function;

const struct {
  const char* name;
  ExportedFunction function;
  Family family;
  bool dilation;
} kFunctions[] = {
    {"dilate_binary_tbb", dilate_binary_tbb, Family::kNd, true},
    {"erode_binary_tbb", erode_binary_tbb, Family::kNd, false},
    {"dilate_binary_twod_tbb", dilate_binary_twod_tbb, Family::kTwod, true},
    {"erode_binary_twod_tbb", erode_binary_twod_tbb, Family::kTwod, false},
    {"dilate_binary_ones33_tbb", dilate_binary_ones33_tbb, Family::kOnes33, true},
    {"erode_binary_ones33_tbb", erode_binary_ones33_tbb, Family::kOnes33, false},
};

// The doubles a call gets, and the sizes they convert to.
struct EncodedArray {
  std::vector<double> values;  // what the library reads
  Sizes converted;
  bool too_long = false;
};

// A count (at most max_count) followed by that many sizes of at most max_size.
EncodedArray decode_sizes(FuzzInput& input, std::uint32_t max_count, std::uint32_t max_size) {
  EncodedArray array;
  const EncodedSize count = input.count(max_count);
  array.values.push_back(count.value);  // element 0 is the count itself
  array.too_long = count.too_long;
  for (std::uint32_t d = 0; d < count.converted; ++d) {
    const EncodedSize size = input.size(max_size);
    array.values.push_back(size.value);
    array.converted.push_back(size.converted);
  }
  return array;
}

[[noreturn]] void fail(const char* function, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", function, what.c_str());
  std::abort();
}

// Exact-size heap copy, or null when empty, so that ASan sees any access past
// the end and a null pointer stands for an array the call must not read.
template <typename T>
std::unique_ptr<T[]> exact_copy(const std::vector<T>& values) {
  if (values.empty()) return nullptr;
  std::unique_ptr<T[]> copy(new T[values.size()]);
  std::copy(values.begin(), values.end(), copy.get());
  return copy;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput input(data, size);
  const auto& target = kFunctions[input.byte() % std::size(kFunctions)];

  // Image sizes: element 0 of the array handed over is num_in_dims.
  EncodedArray image;
  if (target.family == Family::kNd) {
    image = decode_sizes(input, 4, 16);
  } else {
    // num_in_dims is ignored: any double, too long ones included.
    image.values.push_back(input.count(8).value);
    for (int d = 0; d < 2; ++d) {
      const EncodedSize side = input.size(64);
      image.values.push_back(side.value);
      image.converted.push_back(side.converted);
    }
    for (std::uint32_t extra = input.up_to(2); extra > 0; --extra)
      image.values.push_back(input.size(255).value);
  }
  if (!image.too_long && reference::element_count(image.converted) > kMaxImageElements) return 0;

  EncodedArray mask;
  bool result_defined = true;
  if (target.family == Family::kOnes33 && input.byte() % 4 != 0) {
    // The mask ones33 is made for, its count and sizes in any form that keeps
    // their values.
    mask.values.push_back(input.exactly(2).value);
    for (int d = 0; d < 2; ++d) mask.values.push_back(input.exactly(3).value);
    mask.converted = {3, 3};
  } else {
    mask = decode_sizes(input, target.family == Family::kNd ? 4 : 3, 7);
    result_defined = target.family != Family::kOnes33;
  }
  if (!mask.too_long && reference::element_count(mask.converted) > kMaxMaskElements) return 0;
  const bool expect_length_error = image.too_long || mask.too_long;

  // Mask bytes: odd bytes are true, so that true takes many byte values; the
  // ones33 mask has nine of them.
  const bool ones33_mask = target.family == Family::kOnes33 && result_defined;
  Bytes mask_bytes(expect_length_error ? 0 : reference::element_count(mask.converted));
  for (auto& b : mask_bytes) {
    const std::uint8_t raw = input.byte();
    b = ones33_mask ? (raw | 1) : (raw & 1) != 0 ? raw : 0;
  }

  // Image elements: one bit each, repeated when the input runs out (all true
  // when there is none); true elements take the bytes 1 to 255.
  Bytes in(expect_length_error ? 0 : reference::element_count(image.converted));
  std::vector<bool> bits;
  while (input.remaining() > 0 && bits.size() < in.size())
    for (std::uint8_t b = input.byte(), k = 0; k < 8; ++k) bits.push_back((b >> k) & 1);
  for (std::size_t i = 0; i < in.size(); ++i)
    in[i] = bits.empty() || bits[i % bits.size()] ? static_cast<unsigned char>(1 + i % 255) : 0;

  const auto in_copy = exact_copy(in);
  const auto in_size =
      exact_copy(std::vector<double>(image.values.begin() + 1, image.values.end()));
  const auto nhood = exact_copy(mask_bytes);
  const auto nhood_size =
      exact_copy(std::vector<double>(mask.values.begin() + 1, mask.values.end()));
  constexpr unsigned char kUnwritten = 0xAB;
  const Bytes before(in.size(), kUnwritten);
  const auto out = exact_copy(before);

  try {
    target.function(in_copy.get(), in_size.get(), image.values[0], nhood.get(), nhood_size.get(),
                    mask.values[0], out.get());
  } catch (const std::length_error&) {
    if (!expect_length_error) fail(target.name, "unexpected std::length_error");
    if (!std::equal(before.begin(), before.end(), out.get())) fail(target.name, "out changed");
    return 0;
  }
  if (expect_length_error) fail(target.name, "no std::length_error for a too long count");
  if (!result_defined) return 0;

  const Bytes expected = target.dilation
                             ? reference::dilate(in, image.converted, mask_bytes, mask.converted)
                             : reference::erode(in, image.converted, mask_bytes, mask.converted);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (out[i] != expected[i])
      fail(target.name, "element " + std::to_string(i) + " is " + std::to_string(out[i]) +
                            ", the reference gives " + std::to_string(expected[i]));
  }
  return 0;
}

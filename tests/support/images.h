// Small helpers shared by the tests: random logical arrays and calls of the
// exported functions with integer sizes.
#ifndef TAVMORPHOP_TESTS_IMAGES_H
#define TAVMORPHOP_TESTS_IMAGES_H

#include <cstdint>
#include <random>
#include <vector>

#include "reference.h"
#include "tavmorphop_binary_tbb.h"

namespace testing_support {

using reference::Bytes;
using reference::Sizes;

using ExportedFunction = tavmorphop_binary_tbb_function;

// True with probability `density`; true elements take the bytes 1, 7 and 255
// so that the library must treat every nonzero byte as true.
inline Bytes random_logical(std::uint64_t count, double density, std::mt19937& rng) {
  std::bernoulli_distribution is_true(density);
  static constexpr unsigned char kTrueBytes[] = {1, 7, 255};
  std::uniform_int_distribution<int> which(0, 2);
  Bytes bytes(count);
  for (auto& b : bytes) b = is_true(rng) ? kTrueBytes[which(rng)] : 0;
  return bytes;
}

// Calls an exported function the way a host would: sizes as doubles. The
// output starts filled with `fill` so that unwritten bytes show.
inline Bytes call(ExportedFunction function, const Bytes& in, const Sizes& in_size,
                  const Bytes& mask, const Sizes& mask_size, unsigned char fill = 0xAB) {
  const std::vector<double> in_dims(in_size.begin(), in_size.end());
  const std::vector<double> mask_dims(mask_size.begin(), mask_size.end());
  Bytes out(in.size(), fill);
  function(in.data(), in_dims.data(), static_cast<double>(in_dims.size()), mask.data(),
           mask_dims.data(), static_cast<double>(mask_dims.size()), out.data());
  return out;
}

}  // namespace testing_support

#endif

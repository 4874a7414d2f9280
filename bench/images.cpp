#include "images.h"

#include <map>
#include <random>
#include <utility>

namespace bench {

const char* content_label(Content content) {
  switch (content) {
    case Content::kHalfTrue:
      return "p50";
    case Content::kOnePercentTrue:
      return "p1";
    case Content::kAllTrue:
      return "all";
  }
  return "?";
}

std::string size_label(const Sizes& size) {
  std::string label;
  for (const std::uint32_t s : size) {
    if (!label.empty()) label += 'x';
    label += std::to_string(s);
  }
  return label;
}

std::uint64_t element_count(const Sizes& size) {
  std::uint64_t count = 1;
  for (const std::uint32_t s : size) count *= s;
  return count;
}

namespace {

double true_fraction(Content content) {
  switch (content) {
    case Content::kHalfTrue:
      return 0.5;
    case Content::kOnePercentTrue:
      return 0.01;
    case Content::kAllTrue:
      return 1.0;
  }
  return 0.0;
}

Bytes make_image(const Sizes& size, Content content) {
  // One seed per content, so that images of one size differ only in density.
  std::mt19937_64 rng(20261222u + static_cast<unsigned>(content));
  const double fraction = true_fraction(content);
  Bytes bytes(element_count(size));
  // 53 random bits as a uniform double in [0, 1): cheaper than a
  // distribution object on images of 16 million elements.
  for (auto& b : bytes) b = static_cast<double>(rng() >> 11) * 0x1p-53 < fraction ? 1 : 0;
  return bytes;
}

}  // namespace

const Bytes& image(const Sizes& size, Content content) {
  static std::map<std::pair<Sizes, Content>, Bytes> made;
  auto [it, inserted] = made.try_emplace({size, content});
  if (inserted) it->second = make_image(size, content);
  return it->second;
}

}  // namespace bench

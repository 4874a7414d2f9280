// The run-based clipping of the neighborhood services against the definition:
// at every position of every run, along each dimension, a neighbor must be
// reported inside exactly when its position lies inside the image, for the
// neighborhood and for its reflection.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "tavnhood/neighborhood_description.h"
#include "tavnhood/neighborhood_run_processor.h"

namespace {

using Sizes = std::vector<unsigned int>;

// Subscripts of a linear index over `size`, first dimension fastest.
std::vector<std::int64_t> subscripts_of(std::uint32_t index, const Sizes& size) {
  std::vector<std::int64_t> s;
  for (const unsigned int n : size) {
    s.push_back(index % n);
    index /= n;
  }
  return s;
}

TEST(NeighborhoodRunProcessor, EveryRunMatchesTheDefinition) {
  const struct {
    Sizes mask_size;
    double density;
  } kMasks[] = {{{3, 3}, 1.0},    {{4, 2}, 0.7}, {{1, 5}, 1.0}, {{5, 1}, 0.6},
                {{2, 3, 2}, 0.8}, {{7, 6}, 0.5}, {{3}, 1.0},    {{}, 1.0}};
  const Sizes kImages[] = {{1, 1}, {1, 7}, {6, 1}, {3, 4}, {5, 6}, {9, 2}};
  std::mt19937 rng(3);
  for (const auto& m : kMasks) {
    std::uint32_t mask_count = 1;
    for (const unsigned int n : m.mask_size) mask_count *= n;
    std::vector<unsigned char> mask(mask_count);
    std::bernoulli_distribution is_true(m.density);
    for (auto& b : mask) b = is_true(rng) ? 1 : 0;
    const NeighborhoodDescription description(mask.data(),
                                              static_cast<unsigned int>(m.mask_size.size()),
                                              m.mask_size.data(), CenterType::kMiddle);
    for (const Sizes& image : kImages) {
      Sizes padded = image;
      while (padded.size() < m.mask_size.size()) padded.push_back(1);
      for (const NeighborhoodSide side :
           {NeighborhoodSide::kNeighbors, NeighborhoodSide::kReflection}) {
        const std::int64_t sign = side == NeighborhoodSide::kNeighbors ? 1 : -1;
        NeighborhoodRunProcessor runs(description, image.data(), 2, side);
        for (unsigned int dim = 0; dim < 2; ++dim) {
          const std::uint32_t stride = dim == 0 ? 1 : image[0];
          for (std::uint32_t start = 0; start < image[0] * image[1]; ++start) {
            const auto at = subscripts_of(start, padded);
            for (std::uint32_t length = 1; at[dim] + length <= image[dim]; ++length) {
              runs.setRun(start, length, dim);
              for (std::size_t k = 0; k < description.getNumTrueElements(); ++k) {
                // Positions of the run at which neighbor k is inside, by definition.
                std::vector<bool> inside(length);
                for (std::uint32_t p = 0; p < length; ++p) {
                  const auto s = subscripts_of(start + p * stride, padded);
                  bool in = true;
                  for (std::size_t d = 0; d < padded.size(); ++d) {
                    const std::int64_t offset =
                        d < m.mask_size.size()
                            ? description.getSubscriptOffset(k, static_cast<unsigned>(d))
                            : 0;
                    const std::int64_t t = s[d] + sign * offset;
                    in = in && t >= 0 && t < padded[d];
                  }
                  inside[p] = in;
                }
                // The reported neighbor with k's subscript offsets, if any.
                std::vector<bool> reported(length, false);
                for (const auto& c : runs) {
                  bool same = true;
                  for (std::size_t d = 0; d < m.mask_size.size(); ++d)
                    same = same &&
                           c.subscript_offsets[d] ==
                               sign * description.getSubscriptOffset(k, static_cast<unsigned>(d));
                  if (!same) continue;
                  ASSERT_LT(c.first, c.end);
                  for (std::uint32_t p = c.first; p < c.end; ++p) reported[p] = true;
                  // Its linear offset leads from each position to the neighbor's index.
                  std::int64_t linear = 0, step = 1;
                  for (std::size_t d = 0; d < padded.size(); ++d) {
                    linear += step * (d < m.mask_size.size() ? c.subscript_offsets[d] : 0);
                    step *= padded[d];
                  }
                  ASSERT_EQ(c.linear_offset, static_cast<std::int32_t>(linear));
                  break;
                }
                ASSERT_EQ(reported, inside)
                    << "mask dims " << m.mask_size.size() << " image " << image[0] << "x"
                    << image[1] << " neighbor " << k << " run " << start << "+" << length
                    << " along " << dim << (sign > 0 ? "" : " reflected");
              }
            }
          }
        }
      }
    }
  }
}

}  // namespace

#include "nd_morphology.h"

#include "tavnhood/linear_traversal_neighborhood_processor.h"
#include "tavnhood/neighborhood_description.h"
#include "zero_fill.h"

namespace tavmorphop {
namespace {

// Product of the sizes in unsigned 32-bit arithmetic; 1 for no dimensions.
std::uint32_t element_count(const std::uint32_t* size, std::uint32_t num_dims) {
  std::uint32_t count = 1;
  for (std::uint32_t d = 0; d < num_dims; ++d) count *= size[d];
  return count;
}

}  // namespace

void dilate_binary(const unsigned char* in, const std::uint32_t* in_size, std::uint32_t num_in_dims,
                   const unsigned char* nhood, const std::uint32_t* nhood_size,
                   std::uint32_t num_nhood_dims, unsigned char* out) {
  const NeighborhoodDescription description(nhood, num_nhood_dims, nhood_size, CenterType::kMiddle);
  LinearTraversalNeighborhoodProcessor processor(description, in_size, num_in_dims);
  const std::uint32_t count = element_count(in_size, num_in_dims);
  zero_fill(out, count);
  processor.setLocation(0);
  // Scatter: only true elements ask for their neighbor list.
  for (std::uint32_t i = 0; i < count; ++i) {
    if (in[i] != 0) {
      processor.updateNeighborhood();
      for (const std::uint32_t k : processor) out[k] = 1;
    }
    processor.nextLocation();
  }
}

void erode_binary(const unsigned char* in, const std::uint32_t* in_size, std::uint32_t num_in_dims,
                  const unsigned char* nhood, const std::uint32_t* nhood_size,
                  std::uint32_t num_nhood_dims, unsigned char* out) {
  const NeighborhoodDescription description(nhood, num_nhood_dims, nhood_size, CenterType::kMiddle);
  LinearTraversalNeighborhoodProcessor processor(description, in_size, num_in_dims);
  const std::uint32_t count = element_count(in_size, num_in_dims);
  // Gather: each output element is 1 unless a neighbor inside the image is
  // false; the walk stops at the first false one.
  for (std::uint32_t i = 0; i < count; ++i) {
    processor.updateNeighborhood();
    out[i] = 1;
    for (const std::uint32_t k : processor) {
      if (in[k] == 0) {
        out[i] = 0;
        break;
      }
    }
    processor.nextLocation();
  }
}

}  // namespace tavmorphop

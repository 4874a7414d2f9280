// The true elements of a description that can lie inside an image, shared by
// the processors.
#ifndef TAVNHOOD_SRC_REACHING_ELEMENTS_H
#define TAVNHOOD_SRC_REACHING_ELEMENTS_H

#include <cstdint>
#include <vector>

#include "tavnhood/neighborhood_description.h"

namespace tavnhood_detail {

// The elements whose offset along every dimension is less than the image's
// size there (a mask dimension the image lacks has size 1): the others lie
// inside the image at no location. None when the image is empty.
inline NeighborhoodDescription::TrueElements elements_reaching(
    const NeighborhoodDescription& description, const unsigned int* image_size,
    unsigned int num_image_dims) {
  const unsigned int mask_dims = description.getNumDims();
  std::vector<std::uint32_t> limits(mask_dims, 0);
  for (unsigned int d = 0; d < num_image_dims; ++d) {
    if (image_size[d] == 0) return {mask_dims, 0, {}};
    if (d < mask_dims) limits[d] = image_size[d] - 1;
  }
  return description.getTrueElementsWithin(limits.data());
}

}  // namespace tavnhood_detail

#endif

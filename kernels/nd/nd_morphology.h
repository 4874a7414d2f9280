// Dilation and erosion of images with any number of dimensions: one serial
// pass in linear order through the neighborhood services.
#ifndef TAVMORPHOP_KERNELS_ND_MORPHOLOGY_H
#define TAVMORPHOP_KERNELS_ND_MORPHOLOGY_H

#include <cstdint>

namespace tavmorphop {

void dilate_binary(const unsigned char* in, const std::uint32_t* in_size, std::uint32_t num_in_dims,
                   const unsigned char* nhood, const std::uint32_t* nhood_size,
                   std::uint32_t num_nhood_dims, unsigned char* out);

void erode_binary(const unsigned char* in, const std::uint32_t* in_size, std::uint32_t num_in_dims,
                  const unsigned char* nhood, const std::uint32_t* nhood_size,
                  std::uint32_t num_nhood_dims, unsigned char* out);

}  // namespace tavmorphop

#endif

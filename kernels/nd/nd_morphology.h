// Dilation and erosion of images with any number of dimensions: one serial
// pass in linear order through the neighborhood services.
#ifndef TAVMORPHOP_KERNELS_ND_MORPHOLOGY_H
#define TAVMORPHOP_KERNELS_ND_MORPHOLOGY_H

#include <cstdint>

#include "tavnhood/neighborhood_description.h"

namespace tavmorphop {

struct ImageRect;

void dilate_binary(const unsigned char* in, const std::uint32_t* in_size, std::uint32_t num_in_dims,
                   const unsigned char* nhood, const std::uint32_t* nhood_size,
                   std::uint32_t num_nhood_dims, unsigned char* out);

void erode_binary(const unsigned char* in, const std::uint32_t* in_size, std::uint32_t num_in_dims,
                  const unsigned char* nhood, const std::uint32_t* nhood_size,
                  std::uint32_t num_nhood_dims, unsigned char* out);

// The same pass over a part of a two-dimensional image of `rows` by `cols`:
// writes each element of `part` as the whole-image call does, and no other
// byte. The two-dimensional kernels take it for an image without interior,
// and for border parts where their line windows would pay more.
void dilate_binary_part(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                        const NeighborhoodDescription& description, const ImageRect& part,
                        unsigned char* out);
void erode_binary_part(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                       const NeighborhoodDescription& description, const ImageRect& part,
                       unsigned char* out);

}  // namespace tavmorphop

#endif

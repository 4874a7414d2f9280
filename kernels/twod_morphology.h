// Dilation and erosion of a two-dimensional image by any neighborhood: the
// interior, where every neighbor lies inside the image, in parallel with the
// neighbors' linear offsets; the border serially through the processor, which
// clips the neighbors to the image.
#ifndef TAVMORPHOP_KERNELS_TWOD_MORPHOLOGY_H
#define TAVMORPHOP_KERNELS_TWOD_MORPHOLOGY_H

#include <cstdint>

#include "interior_pass.h"
#include "tavnhood/neighborhood_processor.h"

namespace tavmorphop {

// Interior bodies: one word, the routine's processor, which each call copies
// to read the neighbor offsets. The processor is not changed while the loop
// runs, so concurrent copies are safe.
class DilateLogicalTwodAlgo {
 public:
  explicit DilateLogicalTwodAlgo(const NeighborhoodProcessor* processor) : processor_(processor) {}
  void operator()(const SubregionPair& piece) const;

 private:
  const NeighborhoodProcessor* processor_;
};

class ErodeLogicalTwodAlgo {
 public:
  explicit ErodeLogicalTwodAlgo(const NeighborhoodProcessor* processor) : processor_(processor) {}
  void operator()(const SubregionPair& piece) const;

 private:
  const NeighborhoodProcessor* processor_;
};

// The interior rectangle for clamped offset bounds (min <= 0 <= max) along
// rows and columns. The comparisons are made on signed 32-bit values.
InteriorRect twod_interior(std::uint32_t rows, std::uint32_t cols, std::int32_t min_row,
                           std::int32_t max_row, std::int32_t min_col, std::int32_t max_col);

void dilate_binary_twod(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                        const unsigned char* mask, const std::uint32_t* mask_size,
                        std::uint32_t mask_dims, unsigned char* out);
void erode_binary_twod(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                       const unsigned char* mask, const std::uint32_t* mask_size,
                       std::uint32_t mask_dims, unsigned char* out);

}  // namespace tavmorphop

#endif

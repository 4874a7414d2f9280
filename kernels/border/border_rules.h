// How the serial border passes compute one element, through a neighborhood
// processor that clips the neighbors to the image.
#ifndef TAVMORPHOP_KERNELS_BORDER_RULES_H
#define TAVMORPHOP_KERNELS_BORDER_RULES_H

#include <cstdint>

#include "tavnhood/neighborhood_processor.h"

namespace tavmorphop {

// A true element stores 1 at each of its neighbors inside the image.
inline void dilate_border_element(const unsigned char* in, unsigned char* out,
                                  NeighborhoodProcessor& processor, std::uint32_t e) {
  if (in[e] == 0) return;
  processor.setLocation(e);
  for (const std::uint32_t k : processor) out[k] = 1;
}

// The element becomes 1 when no neighbor inside the image is false; the
// output was zeroed before, so a false neighbor stores nothing.
inline void erode_border_element(const unsigned char* in, unsigned char* out,
                                 NeighborhoodProcessor& processor, std::uint32_t e) {
  processor.setLocation(e);
  for (const std::uint32_t k : processor)
    if (in[k] == 0) return;
  out[e] = 1;
}

}  // namespace tavmorphop

#endif

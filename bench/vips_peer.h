// libvips' vips_morph from memory to memory, set up to give our output's
// truth values, on the worker threads the call asks for.
//
// As for OpenCV, our column-major R-by-C image is libvips' row-major image of
// C rows of R pixels, and the mask transposes the same way.
#ifndef TAVMORPHOP_BENCH_VIPS_PEER_H
#define TAVMORPHOP_BENCH_VIPS_PEER_H

#include <cstdint>

#include "masks.h"
#include "workloads.h"

struct _VipsImage;

namespace bench {

// vips_morph reads any non-zero pixel as true and writes true as 255 or as
// the input's value, depending on its code path: its output is to be compared
// as truth values. It places the mask's origin at size / 2 and does not
// reflect the mask for dilation, so the mask is padded with don't-care
// elements to odd sizes with our center in the middle, and reflected in both
// axes for dilation. It extends the image by copying the edge, so the image is
// embedded in a frame of the border value (false for dilation, true for
// erosion) as wide as the mask's reach, and the result is the frame's inside.
// The frame and the crop are lazy stages of the same libvips pipeline: they
// are computed tile by tile with the morphology and timed with it.
// "8.14.1", for the table's heading.
const char* libvips_version();

class VipsPeer {
 public:
  // Starts libvips on first use, with its operation cache off so that no
  // call is answered from an earlier one.
  VipsPeer(Operation operation, const Mask& mask, const Sizes& image_size);
  ~VipsPeer();
  VipsPeer(const VipsPeer&) = delete;
  VipsPeer& operator=(const VipsPeer&) = delete;

  // Sets libvips' process-wide worker count to `threads`, then runs.
  void operator()(const unsigned char* in, unsigned char* out, int threads) const;

 private:
  Operation operation_;
  int width_;   // our rows
  int height_;  // our columns
  int frame_x_;
  int frame_y_;
  _VipsImage* mask_;
};

}  // namespace bench

#endif

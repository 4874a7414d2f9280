// OpenCV's dilation and erosion set up to give our output byte for byte, on
// one thread and on column stripes under oneTBB.
//
// Our image of R rows and C columns is column-major, so its bytes are OpenCV's
// row-major matrix of C rows and R columns: our row r is OpenCV's x, our
// column c its y. The mask transposes the same way.
#ifndef TAVMORPHOP_BENCH_OPENCV_PEER_H
#define TAVMORPHOP_BENCH_OPENCV_PEER_H

#include <opencv2/core.hpp>

#include "masks.h"
#include "workloads.h"

namespace bench {

struct OpencvKernel {
  cv::Mat kernel;
  cv::Point anchor;
};

// Our dilation reflects the mask and cv::dilate does not, so for dilation the
// kernel is reflected in both axes and the anchor moves to the reflected
// center, (n - 1) - (n - 1) / 2, which differs from ours for even sizes.
// Erosion takes the mask and center as they are.
OpencvKernel opencv_kernel(const Mask& mask, Operation operation);

// cv::dilate or cv::erode on an R-by-C image (image_size = {R, C}) with a
// constant border at OpenCV's default morphology value: the minimum (false)
// for dilation, the maximum (true) for erosion, as ours.
void opencv_morphology(Operation operation, const unsigned char* in, const Sizes& image_size,
                       const OpencvKernel& kernel, unsigned char* out);

// The same on stripes of whole columns under tbb::parallel_for, each stripe a
// single-threaded OpenCV call on its own rows of the OpenCV matrix.
void opencv_morphology_stripes(Operation operation, const unsigned char* in,
                               const Sizes& image_size, const OpencvKernel& kernel,
                               unsigned char* out);

}  // namespace bench

#endif

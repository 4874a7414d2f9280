#include "opencv_peer.h"

#include <algorithm>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <opencv2/imgproc.hpp>

namespace bench {

OpencvKernel opencv_kernel(const Mask& mask, Operation operation) {
  const int rows = static_cast<int>(mask.size[0]);
  const int cols = static_cast<int>(mask.size[1]);
  const bool reflect = operation == Operation::kDilate;
  cv::Mat kernel(cols, rows, CV_8U);
  for (int c = 0; c < cols; ++c) {
    for (int r = 0; r < rows; ++r) {
      const int x = reflect ? rows - 1 - r : r;
      const int y = reflect ? cols - 1 - c : c;
      kernel.at<unsigned char>(y, x) = mask.elements[r + c * rows] != 0;
    }
  }
  const cv::Point center((rows - 1) / 2, (cols - 1) / 2);
  const cv::Point anchor = reflect ? cv::Point(rows - 1 - center.x, cols - 1 - center.y) : center;
  return {kernel, anchor};
}

namespace {

cv::Mat as_matrix(const unsigned char* data, const Sizes& image_size) {
  return cv::Mat(static_cast<int>(image_size[1]), static_cast<int>(image_size[0]), CV_8U,
                 const_cast<unsigned char*>(data));
}

// A sub-matrix keeps its parent, and without BORDER_ISOLATED OpenCV reads the
// rows around it from the parent: the halo of a stripe comes from the
// neighboring stripes' rows, and only the image's own edge is border.
void morphology(Operation operation, const cv::Mat& in, cv::Mat& out, const OpencvKernel& kernel) {
  if (operation == Operation::kDilate) {
    cv::dilate(in, out, kernel.kernel, kernel.anchor, 1, cv::BORDER_CONSTANT,
               cv::morphologyDefaultBorderValue());
  } else {
    cv::erode(in, out, kernel.kernel, kernel.anchor, 1, cv::BORDER_CONSTANT,
              cv::morphologyDefaultBorderValue());
  }
}

}  // namespace

void opencv_morphology(Operation operation, const unsigned char* in, const Sizes& image_size,
                       const OpencvKernel& kernel, unsigned char* out) {
  const cv::Mat source = as_matrix(in, image_size);
  cv::Mat target = as_matrix(out, image_size);
  morphology(operation, source, target, kernel);
}

void opencv_morphology_stripes(Operation operation, const unsigned char* in,
                               const Sizes& image_size, const OpencvKernel& kernel,
                               unsigned char* out) {
  const cv::Mat source = as_matrix(in, image_size);
  cv::Mat target = as_matrix(out, image_size);
  // One stripe per thread: every stripe re-reads a halo of kernel-height rows
  // from its neighbors, so more and thinner stripes would only add reads, and
  // the random contents spread the work evenly over the rows.
  const int columns = source.rows;
  const int threads = tbb::this_task_arena::max_concurrency();
  const int stripe_height = std::max(1, (columns + threads - 1) / threads);
  tbb::parallel_for(
      tbb::blocked_range<int>(0, columns, stripe_height),
      [&](const tbb::blocked_range<int>& stripe) {
        const cv::Range rows(stripe.begin(), stripe.end());
        cv::Mat stripe_out = target.rowRange(rows);
        morphology(operation, source.rowRange(rows), stripe_out, kernel);
      },
      tbb::static_partitioner());
}

}  // namespace bench

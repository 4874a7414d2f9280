#include "vips_peer.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include <vips/vips.h>

namespace bench {
namespace {

// libvips' values for a mask element that must be true, and one that does
// not matter.
constexpr double kMustBeTrue = 255;
constexpr double kDontCare = 128;

void start_vips() {
  static const bool started = [] {
    if (VIPS_INIT("tavmorphop_bench") != 0) {
      throw std::runtime_error(std::string("libvips: ") + vips_error_buffer());
    }
    vips_cache_set_max(0);
    return true;
  }();
  (void)started;
}

void check(int status, const char* what) {
  if (status != 0) {
    const std::string message = std::string("libvips ") + what + ": " + vips_error_buffer();
    vips_error_clear();
    throw std::runtime_error(message);
  }
}

// Half the padded mask's extent along one of our dimensions of size n: the
// reach of the mask from our center (n - 1) / 2 on its longer side.
int reach(std::uint32_t n) {
  const int center = (static_cast<int>(n) - 1) / 2;
  return std::max(center, static_cast<int>(n) - 1 - center);
}

// The mask transposed into a matrix image of 2 * reach + 1 elements along
// each axis, with our center in the middle, reflected for dilation.
VipsImage* vips_mask(const Mask& mask, Operation operation) {
  const int rows = static_cast<int>(mask.size[0]);
  const int cols = static_cast<int>(mask.size[1]);
  const int reach_x = reach(mask.size[0]);
  const int reach_y = reach(mask.size[1]);
  VipsImage* matrix = vips_image_new_matrix(2 * reach_x + 1, 2 * reach_y + 1);
  for (int y = 0; y < matrix->Ysize; ++y) {
    for (int x = 0; x < matrix->Xsize; ++x) *VIPS_MATRIX(matrix, x, y) = kDontCare;
  }
  const int sign = operation == Operation::kDilate ? -1 : 1;
  for (int c = 0; c < cols; ++c) {
    for (int r = 0; r < rows; ++r) {
      if (mask.elements[r + c * rows] == 0) continue;
      const int x = reach_x + sign * (r - (rows - 1) / 2);
      const int y = reach_y + sign * (c - (cols - 1) / 2);
      *VIPS_MATRIX(matrix, x, y) = kMustBeTrue;
    }
  }
  return matrix;
}

}  // namespace

const char* libvips_version() {
  return vips_version_string();
}

VipsPeer::VipsPeer(Operation operation, const Mask& mask, const Sizes& image_size)
    : operation_(operation),
      width_(static_cast<int>(image_size[0])),
      height_(static_cast<int>(image_size[1])),
      frame_x_(reach(mask.size[0])),
      frame_y_(reach(mask.size[1])),
      mask_(nullptr) {
  start_vips();
  mask_ = vips_mask(mask, operation);
}

VipsPeer::~VipsPeer() {
  g_object_unref(mask_);
}

void VipsPeer::operator()(const unsigned char* in, unsigned char* out, int threads) const {
  vips_concurrency_set(threads);
  const bool dilate = operation_ == Operation::kDilate;
  const std::size_t bytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  VipsImage* source = vips_image_new_from_memory(in, bytes, width_, height_, 1, VIPS_FORMAT_UCHAR);
  VipsImage* framed = nullptr;
  VipsImage* result = nullptr;
  VipsImage* inside = nullptr;
  VipsImage* target = vips_image_new_from_memory(out, bytes, width_, height_, 1, VIPS_FORMAT_UCHAR);
  // Unreferenced on every way out; g_object_unref takes no null.
  struct Release {
    VipsImage** images[5];
    ~Release() {
      for (VipsImage** image : images) {
        if (*image != nullptr) g_object_unref(*image);
      }
    }
  } release{{&source, &framed, &result, &inside, &target}};
  check(
      vips_embed(source, &framed, frame_x_, frame_y_, width_ + 2 * frame_x_, height_ + 2 * frame_y_,
                 "extend", dilate ? VIPS_EXTEND_BLACK : VIPS_EXTEND_WHITE, nullptr),
      "vips_embed");
  check(vips_morph(framed, &result, mask_,
                   dilate ? VIPS_OPERATION_MORPHOLOGY_DILATE : VIPS_OPERATION_MORPHOLOGY_ERODE,
                   nullptr),
        "vips_morph");
  check(vips_extract_area(result, &inside, frame_x_, frame_y_, width_, height_, nullptr),
        "vips_extract_area");
  check(vips_image_write(inside, target), "vips_image_write");
}

}  // namespace bench

#include "workloads.h"

#include "tavmorphop_binary_tbb.h"

namespace bench {

const char* operation_label(Operation operation) {
  return operation == Operation::kDilate ? "dilate" : "erode";
}

std::string Workload::label() const {
  return std::string(operation_label(operation)) + " " + implementation.name + " " +
         size_label(image_size) + " " + content_label(content) + " " + mask.name;
}

OursCall::OursCall(const Workload& workload)
    : OursCall(workload.implementation.function(workload.operation), workload.image_size,
               workload.mask) {}

// Sizes are copied and converted to double, but the mask is kept as a bare pointer into
// mask.elements, so resizing that vector invalidates the call as well.
OursCall::OursCall(ExportedFunction function, const Sizes& image_size, const Mask& mask)
    : function_(function),
      image_size_(image_size.begin(), image_size.end()),
      mask_size_(mask.size.begin(), mask.size.end()),
      mask_(mask.elements.data()) {}

void OursCall::operator()(const unsigned char* in, unsigned char* out) const {
  function_(in, image_size_.data(), static_cast<double>(image_size_.size()), mask_,
            mask_size_.data(), static_cast<double>(mask_size_.size()), out);
}

namespace {

// These objects hold std::string names and may be initialised after another file's statics, so
// workloads() must not be called from a static initialiser elsewhere.
const Implementation kOnes33{"ones33", dilate_binary_ones33_tbb, erode_binary_ones33_tbb};
const Implementation kTwod{"twod", dilate_binary_twod_tbb, erode_binary_twod_tbb};
const Implementation kGeneral{"nd", dilate_binary_tbb, erode_binary_tbb};

// A mask with every implementation that is timed on it. Another
// implementation with the exported argument list, a yardstick for instance,
// joins the table by being listed here.
struct MaskCase {
  Mask mask;
  std::vector<Implementation> implementations;
};

// Images of one dimensionality and the masks they are timed with.
struct Suite {
  std::vector<Sizes> image_sizes;
  std::vector<MaskCase> masks;
  std::vector<Content> contents = {Content::kHalfTrue, Content::kOnePercentTrue, Content::kAllTrue};
  bool single_calls = false;
};

// A one-row image with a mask of twice its width whose far end alone is
// true: the twod border pass must not cost the mask's span.
Suite long_sparse_row(std::uint32_t cols) {
  return {{{1, cols}},
          {{last_true_row_mask(2 * (cols - 1)), {kTwod, kGeneral}}},
          {Content::kHalfTrue},
          true};
}

// A one-row image with an all-true mask two columns shorter: a
// three-column interior beside border columns of one element each.
Suite long_dense_row(std::uint32_t cols) {
  return {
      {{1, cols}}, {{all_true_mask({1, cols - 2}), {kTwod, kGeneral}}}, {Content::kHalfTrue}, true};
}

// A square image with a one-row mask whose two ends reach past each other's
// side of the image: no interior, the whole image is border.
Suite no_interior_row(std::uint32_t side) {
  return {{{side, side}},
          {{ends_true_row_mask(2 * side - 1), {kTwod, kGeneral}}},
          {Content::kHalfTrue},
          true};
}

// A sparse one-row mask whose reach is a tenth (a half) of the image's
// width: an interior whose elements combine inputs whole columns apart.
Suite sparse_row_interior(const Sizes& image_size, std::uint32_t mask_cols) {
  return {
      {image_size}, {{sparse_row_mask(mask_cols), {kTwod, kGeneral}}}, {Content::kHalfTrue}, true};
}

std::vector<Suite> suites(bool quick) {
  const std::vector<Sizes> planes =
      quick ? std::vector<Sizes>{{1024, 1024}}
            : std::vector<Sizes>{{4096, 4096}, {1024, 1024}, {512, 32768}, {32768, 512}};
  const std::vector<Sizes> volumes =
      quick ? std::vector<Sizes>{{128, 128, 128}} : std::vector<Sizes>{{256, 256, 256}};
  std::vector<Suite> all = {
      {planes,
       {{all_true_mask({3, 3}), {kOnes33, kTwod, kGeneral}},
        {ellipse_5x5(), {kTwod}},
        {disk(5), {kTwod}},
        {all_true_mask({15, 15}), {kTwod}},
        {asymmetric_5x7(), {kTwod}}}},
      {volumes, {{all_true_mask({3, 3, 3}), {kGeneral}}, {cross_6_connected(), {kGeneral}}}},
      long_sparse_row(40001),
      long_dense_row(20001),
      no_interior_row(2000),
      sparse_row_interior({1, 20001}, 2001),
      sparse_row_interior({2000, 2000}, 1001),
  };
  // A million columns only in a full run.
  if (!quick) all.push_back(long_sparse_row(1000001));
  return all;
}

}  // namespace

std::vector<Workload> workloads(bool quick) {
  std::vector<Workload> rows;
  for (const Suite& suite : suites(quick)) {
    for (const Sizes& size : suite.image_sizes) {
      for (const Content content : suite.contents) {
        for (const MaskCase& mask_case : suite.masks) {
          for (const Operation operation : {Operation::kDilate, Operation::kErode}) {
            for (const Implementation& implementation : mask_case.implementations) {
              rows.push_back(
                  {operation, implementation, size, content, mask_case.mask, suite.single_calls});
            }
          }
        }
      }
    }
  }
  return rows;
}

namespace {

std::string data_name(const Workload& workload) {
  return std::string(operation_label(workload.operation)) + "/" + size_label(workload.image_size) +
         "/" + content_label(workload.content) + "/" + workload.mask.name;
}

std::string threads_suffix(int threads) {
  return "/threads=" + std::to_string(threads);
}

}  // namespace

std::string ours_name(const Workload& workload, int threads) {
  return "ours/" + workload.implementation.name + "/" + data_name(workload) +
         threads_suffix(threads);
}

// This is also the key under which verify_workloads keeps its reference, for volumes too, so it
// must differ whenever the operation, image size, content or mask does.
std::string opencv_name(const Workload& workload) {
  return "opencv/" + data_name(workload) + threads_suffix(1);
}

std::string opencv_stripes_name(const Workload& workload, int threads) {
  return "opencv_stripes/" + data_name(workload) + threads_suffix(threads);
}

std::string leptonica_name(const Workload& workload) {
  return "leptonica_packed/" + data_name(workload) + threads_suffix(1);
}

std::string leptonica_bytes_name(const Workload& workload) {
  return "leptonica_with_packing/" + data_name(workload) + threads_suffix(1);
}

std::string vips_name(const Workload& workload, int threads) {
  return "vips/" + data_name(workload) + threads_suffix(threads);
}

std::string copy_name(const char* method, const Sizes& image_size) {
  return std::string("copy/") + method + "/" + size_label(image_size) + threads_suffix(1);
}

std::string parallel_copy_name(const char* method, const Sizes& image_size, int threads) {
  return std::string("parallel_copy/") + method + "/" + size_label(image_size) +
         threads_suffix(threads);
}

// The name keeps the volume's own size, although the call sees an R by (C * P) image.
std::string center_plane_name(const Workload& workload) {
  return "twod_center_plane/" + data_name(workload) + threads_suffix(1);
}

}  // namespace bench

// The rows of the benchmark table: which of our functions runs on which
// image, content and mask, and the names under which each row and each of
// its peers is timed.
#ifndef TAVMORPHOP_BENCH_WORKLOADS_H
#define TAVMORPHOP_BENCH_WORKLOADS_H

#include <string>
#include <vector>

#include "images.h"
#include "masks.h"
#include "tavmorphop_binary_tbb.h"

namespace bench {

// The argument list shared by the six exported functions.
using ExportedFunction = tavmorphop_binary_tbb_function;

enum class Operation { kDilate, kErode };

const char* operation_label(Operation operation);

// A pair of functions under test, one per operation.
struct Implementation {
  std::string name;
  ExportedFunction dilate;
  ExportedFunction erode;

  ExportedFunction function(Operation operation) const {
    return operation == Operation::kDilate ? dilate : erode;
  }
};

struct Workload {
  Operation operation;
  Implementation implementation;
  Sizes image_size;
  Content content;
  Mask mask;
  // Rows whose calls may take seconds: timed in one call per thread count,
  // against no peer but the rows of the same image and mask beside them.
  bool single_calls = false;

  // "dilate twod 4096x4096 p50 disk11x11": what --filter matches.
  std::string label() const;
  // OpenCV, Leptonica and libvips have two-dimensional morphology only; the
  // rows of single calls have no peers.
  bool has_twod_peers() const { return image_size.size() == 2 && !single_calls; }
  // A volume's in-house yardstick: the twod kernel with the mask's center
  // plane, on the same bytes seen as an R by (C * P) image.
  bool has_center_plane_yardstick() const { return image_size.size() == 3; }
};

// One of our functions bound to a row's sizes and mask, called the way a
// host calls it: sizes as doubles, converted once outside the timed loop.
class OursCall {
 public:
  explicit OursCall(const Workload& workload);
  // The mask must outlive the call object.
  OursCall(ExportedFunction function, const Sizes& image_size, const Mask& mask);
  void operator()(const unsigned char* in, unsigned char* out) const;

 private:
  ExportedFunction function_;
  std::vector<double> image_size_;
  std::vector<double> mask_size_;
  const unsigned char* mask_;
};

// Every row, in table order. Quick mode keeps one two-dimensional size and a
// smaller volume.
std::vector<Workload> workloads(bool quick);

// Benchmark names: one per row and thread count, one per peer. Rows that
// share an image, content and mask share their peers; rows that share
// an image size share the copies.
std::string ours_name(const Workload& workload, int threads);
std::string opencv_name(const Workload& workload);
std::string opencv_stripes_name(const Workload& workload, int threads);
std::string leptonica_name(const Workload& workload);
std::string leptonica_bytes_name(const Workload& workload);
std::string vips_name(const Workload& workload, int threads);
std::string copy_name(const char* method, const Sizes& image_size);
std::string parallel_copy_name(const char* method, const Sizes& image_size, int threads);
std::string center_plane_name(const Workload& workload);

}  // namespace bench

#endif

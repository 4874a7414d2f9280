// The calls a row of the benchmark times: ours and each of its peers, bound
// to the row's sizes, mask and operation.
#ifndef TAVMORPHOP_BENCH_ROW_CALLS_H
#define TAVMORPHOP_BENCH_ROW_CALLS_H

#include <functional>
#include <vector>

#include "workloads.h"

namespace bench {

// Fills `out` from the image's bytes.
using Timed = std::function<void(const unsigned char* in, unsigned char* out)>;

// A peer that the row does not have (OpenCV, Leptonica and libvips for a
// volume or a row of single calls, the center plane for an image) is empty.
struct RowCalls {
  Timed ours;
  Timed opencv;          // one thread
  Timed opencv_stripes;  // the threads the arena allows
  // One thread, on the row's image packed beforehand: reads neither argument
  // and leaves its result packed.
  Timed leptonica;
  Timed leptonica_bytes;  // one thread, packing and unpacking included
  Timed vips_one;         // one worker thread
  Timed vips_all;         // as many workers as tbb::global_control allows
  Timed center_plane;     // one thread
  // One per copy method, in the order of copy_methods().
  std::vector<Timed> copies;           // one thread
  std::vector<Timed> parallel_copies;  // the threads the arena allows
};

// The row must outlive the calls: they refer to its mask.
RowCalls row_calls(const Workload& row);

}  // namespace bench

#endif

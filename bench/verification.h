// Checks made before anything is timed: a benchmark that times a wrong answer
// is worthless, so any difference stops the run with an error.
#ifndef TAVMORPHOP_BENCH_VERIFICATION_H
#define TAVMORPHOP_BENCH_VERIFICATION_H

#include <vector>

#include "workloads.h"

namespace bench {

// The OpenCV mapping (kernel transposition, reflection, anchor, border) on
// small random images and masks of odd and even sizes, against our general
// pair; and the plane-by-plane composition used for volumes, likewise.
// Throws std::runtime_error on the first difference.
void check_opencv_mapping();

// Every row's output at one thread and at `all_threads`, and every OpenCV
// stripes output, against the OpenCV output of the same data. Volumes have no
// OpenCV morphology: their reference is composed plane by plane from
// two-dimensional OpenCV calls; rows of single calls are compared with the
// general pair. Throws std::runtime_error on the first difference.
void verify_workloads(const std::vector<Workload>& rows, int all_threads);

}  // namespace bench

#endif

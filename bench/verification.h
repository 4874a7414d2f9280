// Checks made before anything is timed: a benchmark that times a wrong answer
// is worthless, so any difference stops the run with an error.
#ifndef TAVMORPHOP_BENCH_VERIFICATION_H
#define TAVMORPHOP_BENCH_VERIFICATION_H

#include <vector>

#include "workloads.h"

namespace bench {

// Each peer's mapping onto our conventions (layout, reflection, origin,
// border) on small random images and masks of odd and even sizes, some all
// true, against our general pair; and the plane-by-plane composition of
// OpenCV calls used for volumes, likewise. Throws std::runtime_error on the
// first difference.
void check_peer_mappings();

// Every row's output at one thread and at `all_threads`, the OpenCV stripes'
// output, and the outputs of the timed Leptonica call with packing and of the
// timed libvips calls at both thread counts (as truth values), against the
// OpenCV output of the same data. Volumes have no OpenCV morphology: their
// reference is composed plane by plane from two-dimensional OpenCV calls;
// rows of single calls have no peers and are compared with the general pair.
// Throws std::runtime_error on the first difference.
void verify_workloads(const std::vector<Workload>& rows, int all_threads);

}  // namespace bench

#endif

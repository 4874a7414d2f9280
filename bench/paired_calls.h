// Two variants of one call timed in alternating pairs, each going first in
// every other pair, after a few pairs of warm-up: the medians of their times
// and of the per-pair ratios, second over first. The drivers that compare
// builds or instruction sets share it.
#ifndef TAVMORPHOP_BENCH_PAIRED_CALLS_H
#define TAVMORPHOP_BENCH_PAIRED_CALLS_H

#include <cstdint>
#include <functional>

#include "images.h"

namespace bench {

struct PairedTimes {
  double first_ms;
  double second_ms;
  double ratio;  // median of second / first over the pairs
};

// The drivers' ROWS COLS THREADS PAIRS (argv[3] to argv[6]), the half-true
// image of that size and an output for each variant.
struct PairedSetup {
  std::uint32_t rows;
  std::uint32_t cols;
  int threads;
  int pairs;
  const Bytes* in;
  Bytes outs[2];
};
PairedSetup paired_setup(char** argv);

// `call(v)` runs variant v (0 or 1) once.
PairedTimes time_in_pairs(int pairs, const std::function<void(int)>& call);

}  // namespace bench

#endif

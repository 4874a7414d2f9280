// Registers the timed benchmarks of the selected rows with Google Benchmark:
// ours at one thread and at all threads, and each peer once.
#ifndef TAVMORPHOP_BENCH_REGISTRATION_H
#define TAVMORPHOP_BENCH_REGISTRATION_H

#include <vector>

#include "workloads.h"

namespace bench {

struct TimingPlan {
  int repetitions;
  double min_seconds_per_repetition;
};

// The rows must outlive the run: the benchmarks refer to their masks.
void register_benchmarks(const std::vector<Workload>& rows, int all_threads,
                         const TimingPlan& plan);

}  // namespace bench

#endif

// The serial border pass's share of a call on all threads: the benchmark
// calls the two-dimensional kernels themselves, which mark the moment
// between the parallel interior pass and the border pass, and times both
// sides of it.
#ifndef TAVMORPHOP_BENCH_BORDER_SHARES_H
#define TAVMORPHOP_BENCH_BORDER_SHARES_H

#include <map>
#include <string>
#include <vector>

#include "paired_ratios.h"
#include "workloads.h"

namespace bench {

// Medians over the calls of one row.
struct BorderShare {
  double border_seconds;
  double share;  // border time over the whole call's
};

// By row label, for the rows of the ones33 and twod functions.
using BorderSharesByRow = std::map<std::string, BorderShare>;

// As many calls per row as the pairing plan gives pairs.
BorderSharesByRow measure_border_shares(const std::vector<Workload>& rows, int all_threads,
                                        const PairingPlan& plan);

}  // namespace bench

#endif

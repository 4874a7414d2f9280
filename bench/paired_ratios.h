// Our time against each peer's, measured in alternating calls: our call, the
// peer's, ours, ... and the median of the ratios of each pair. A shared
// machine's load moves from second to second; two medians timed a minute
// apart carry that drift into their ratio, while the calls of one pair see
// the same moment.
#ifndef TAVMORPHOP_BENCH_PAIRED_RATIOS_H
#define TAVMORPHOP_BENCH_PAIRED_RATIOS_H

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "workloads.h"

namespace bench {

// Each comparison takes at least min_pairs pairs and at least min_seconds.
struct PairingPlan {
  std::size_t min_pairs;
  double min_seconds;
};

// Whether a measurement that has taken `count` samples in `seconds` goes on:
// until it has the plan's pairs and time, within a cap for the shortest
// calls.
bool wants_more(const PairingPlan& plan, std::size_t count, double seconds);

// The median of the values (of the middle two, for an even count).
double median(std::vector<double> values);

// Ours over the peer, NaN for a peer that the row does not have. The
// half-true peer is our own call on the half-true image of the row's size,
// for the rows of sparse and all-true images. Against the copies, ours over
// the fastest copy method in these pairs: the largest of their ratios.
struct PairedRatios {
  double opencv_one;  // both on one thread
  double copy_one;
  double center_plane_one;
  double half_true_one;
  double stripes_all;  // both on all threads
  double parallel_copy_all;
  double half_true_all;
};

// By row label.
using RatiosByRow = std::map<std::string, PairedRatios>;

// Rows of single calls get no ratios.
RatiosByRow measure_paired_ratios(const std::vector<Workload>& rows, int all_threads,
                                  const PairingPlan& plan);

}  // namespace bench

#endif

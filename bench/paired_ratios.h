// Our time against each peer's, measured in alternating calls: our call, the
// peer's, ours, ... and the median of the ratios of each pair. A shared
// machine's load moves from second to second; two medians timed a minute
// apart carry that drift into their ratio, while the calls of one pair see
// the same moment.
#ifndef TAVMORPHOP_BENCH_PAIRED_RATIOS_H
#define TAVMORPHOP_BENCH_PAIRED_RATIOS_H

#include <cmath>
#include <cstddef>
#include <limits>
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

// The largest of the values that were measured; missing (NaN) when none was.
class Largest {
 public:
  void add(double value) {
    if (!std::isnan(value) && (std::isnan(largest_) || value > largest_)) largest_ = value;
  }
  double value() const { return largest_; }

 private:
  double largest_ = std::numeric_limits<double>::quiet_NaN();
};

// Median seconds per call of the repetitions, by benchmark name.
using Medians = std::map<std::string, double>;

// Ours over the peer, NaN for a peer that the row does not have. The
// half-true peer is our own call on the half-true image of the row's size,
// for the rows of sparse and all-true images. Against the copies, ours over
// the fastest copy method in these pairs: the largest of their ratios.
struct PairedRatios {
  static constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
  // Both on one thread.
  double opencv_one = kMissing;
  double leptonica_one = kMissing;        // on images it has packed
  double leptonica_bytes_one = kMissing;  // packing our bytes and unpacking its result included
  double vips_one = kMissing;
  double copy_one = kMissing;
  double center_plane_one = kMissing;
  double half_true_one = kMissing;
  // Ours on all threads; a peer that runs at either thread count at the one
  // whose repetitions were faster, as the flags say.
  double opencv_all = kMissing;
  bool opencv_all_on_stripes = false;
  double leptonica_all = kMissing;  // one thread, packed
  double vips_all = kMissing;
  bool vips_all_on_all_threads = false;
  double parallel_copy_all = kMissing;
  double half_true_all = kMissing;
};

// By row label.
using RatiosByRow = std::map<std::string, PairedRatios>;

// Rows of single calls get no ratios.
RatiosByRow measure_paired_ratios(const std::vector<Workload>& rows, int all_threads,
                                  const Medians& medians, const PairingPlan& plan);

}  // namespace bench

#endif

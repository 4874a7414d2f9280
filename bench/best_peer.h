// Which peer of a row is the fastest, and our paired ratio to it: on one
// thread among OpenCV, Leptonica on packed images and libvips; on all threads
// among the same peers, each at the thread count at which it was faster.
#ifndef TAVMORPHOP_BENCH_BEST_PEER_H
#define TAVMORPHOP_BENCH_BEST_PEER_H

#include <string>

#include "paired_ratios.h"
#include "workloads.h"

namespace bench {

struct BestPeer {
  std::string label;      // "Leptonica", "OpenCV stripes 15t"; "-" when the row has no peer
  std::string benchmark;  // its benchmark's name, for its time
  double ratio;           // ours over it; the largest of the row's peer ratios
};

BestPeer best_peer_one_thread(const Workload& row, const PairedRatios& ratios);
BestPeer best_peer_all_threads(const Workload& row, const PairedRatios& ratios, int all_threads);

}  // namespace bench

#endif

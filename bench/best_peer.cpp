/*
 * Turns a row's already measured ratios into one candidate per peer and returns the candidate with
 * the largest ratio, together with its label and benchmark name. Both entry points share that
 * selection. The all-threads one first reads a flag per peer, so that label and name match the
 * thread count its ratio belongs to.
 */
#include "best_peer.h"

#include <cmath>
#include <initializer_list>

namespace bench {
namespace {

// The fastest peer is the one that we take the largest share of time against.
BestPeer largest_ratio(std::initializer_list<BestPeer> peers) {
  BestPeer best{"-", "", PairedRatios::kMissing};
  for (const BestPeer& peer : peers) {
    // NaN compares false with everything, so missing ratios need their own test: NaN, 0.4, 0.7
    // selects the third. On a tie the earlier peer stays.
    if (!std::isnan(peer.ratio) && (std::isnan(best.ratio) || peer.ratio > best.ratio)) {
      best = peer;
    }
  }
  return best;
}

}  // namespace

BestPeer best_peer_one_thread(const Workload& row, const PairedRatios& ratios) {
  return largest_ratio({{"OpenCV", opencv_name(row), ratios.opencv_one},
                        {"Leptonica", leptonica_name(row), ratios.leptonica_one},
                        {"libvips", vips_name(row, 1), ratios.vips_one}});
}

BestPeer best_peer_all_threads(const Workload& row, const PairedRatios& ratios, int all_threads) {
  const std::string all = std::to_string(all_threads) + "t";
  const BestPeer opencv = ratios.opencv_all_on_stripes
                              ? BestPeer{"OpenCV stripes " + all,
                                         opencv_stripes_name(row, all_threads), ratios.opencv_all}
                              : BestPeer{"OpenCV 1t", opencv_name(row), ratios.opencv_all};
  const BestPeer vips =
      ratios.vips_all_on_all_threads
          ? BestPeer{"libvips " + all, vips_name(row, all_threads), ratios.vips_all}
          : BestPeer{"libvips 1t", vips_name(row, 1), ratios.vips_all};
  return largest_ratio({opencv, {"Leptonica 1t", leptonica_name(row), ratios.leptonica_all}, vips});
}

}  // namespace bench

// How the true elements of one border line (a row or a column of the input)
// store 1 at their neighbors, a whole line at a time. Neighbors at one offset
// across the line (the same target line) and at consecutive offsets along it
// store one sliding window of the line into that target line; the window is
// computed once for every target line that takes the same one, so that a
// square's 15 columns of neighbors cost one window and 15 line passes.
#ifndef TAVMORPHOP_KERNELS_WINDOW_SCATTER_H
#define TAVMORPHOP_KERNELS_WINDOW_SCATTER_H

#include <cstdint>
#include <span>
#include <vector>

#include "tavnhood/neighborhood_run_processor.h"

namespace tavmorphop {

class WindowScatter {
 public:
  // Runs of `length` positions along dimension `along` of the neighbors'
  // subscript offsets; the offsets span [min_along, max_along] along it and
  // [min_across, max_across] along dimension `across`.
  WindowScatter(unsigned int along, std::int32_t min_along, std::int32_t max_along,
                unsigned int across, std::int32_t min_across, std::int32_t max_across,
                std::uint32_t length);

  // The source line, positions [0, length): the caller writes it before
  // each store. Zeros lie on both sides, as far as any window reads.
  unsigned char* line() { return line_.data() + pad_; }

  // The processor's current run is the source line. Each true position p
  // stores through each neighbor inside the image there: target line
  // targets[q - min_across] (q the neighbor's offset across, a null line
  // taking nothing) becomes nonzero at position p + s (s its offset along).
  // A target line is addressed from its run position 0.
  void store(const NeighborhoodRunProcessor& processor, std::span<unsigned char* const> targets);

 private:
  // Neighbors of one target line and consecutive offsets [first, last]
  // along it, storing at target positions [lo, hi).
  struct Run {
    std::int32_t first;
    std::int32_t last;
    std::int64_t lo;
    std::int64_t hi;
    unsigned char* target;
  };

  unsigned int along_;
  unsigned int across_;
  std::int32_t min_across_;
  std::uint32_t pad_;
  std::vector<unsigned char> line_;
  std::vector<unsigned char> window_;
  std::vector<std::size_t> counts_;
  std::vector<const NeighborhoodRunProcessor::ClippedNeighbor*> sorted_;
  std::vector<Run> runs_;
};

}  // namespace tavmorphop

#endif

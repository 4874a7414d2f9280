// The in-image neighbors of a whole run of locations at once: for a straight
// run of locations along one dimension, the part of the run at which each
// neighbor lies inside the image. Along a line the test of one neighbor is an
// interval of the run, so a caller can handle whole segments instead of
// asking for each location's neighbors in turn.
#ifndef TAVNHOOD_NEIGHBORHOOD_RUN_PROCESSOR_H
#define TAVNHOOD_NEIGHBORHOOD_RUN_PROCESSOR_H

#include <cstdint>
#include <vector>

#include "tavnhood/neighborhood_description.h"

// kReflection answers for the neighborhood with every offset negated: the
// locations j such that the current location is a neighbor of j, which is
// what a dilation needs to gather instead of scattering.
enum class NeighborhoodSide { kNeighbors, kReflection };

class NeighborhoodRunProcessor {
 public:
  // Positions [first, end) of the current run are those at which the neighbor
  // with these subscript offsets (one per image dimension) and this linear
  // offset (modulo 2^32, as in NeighborhoodProcessor) lies inside the image.
  struct ClippedNeighbor {
    std::int32_t linear_offset;
    std::uint32_t first;
    std::uint32_t end;
    const std::int32_t* subscript_offsets;
  };
  using iterator = const ClippedNeighbor*;

  // Dimensions as NeighborhoodProcessor pads them: the longer of the image's
  // and the mask's size vectors, the shorter padded with 1s.
  NeighborhoodRunProcessor(const NeighborhoodDescription& description,
                           const unsigned int* image_size, unsigned int num_image_dims,
                           NeighborhoodSide side);

  // Makes current the run of `length` locations that starts at linear index
  // `location` and steps by one along dimension `dim`; the run must stay
  // inside the image. Neighbors inside at no position of the run are left out.
  void setRun(std::uint32_t location, std::uint32_t length, unsigned int dim);
  iterator begin() const { return clipped_.data(); }
  iterator end() const { return clipped_.data() + clipped_count_; }

 private:
  unsigned int num_dims_;
  std::vector<std::uint32_t> image_size_;
  std::vector<std::int32_t> subscript_offsets_;  // one row of num_dims_ entries per neighbor
  std::vector<std::int32_t> linear_offsets_;
  std::vector<std::uint32_t> subscripts_;
  std::vector<std::int64_t> low_;  // per dimension, the offsets inside: [low_, high_)
  std::vector<std::int64_t> high_;
  std::vector<ClippedNeighbor> clipped_;  // one per neighbor; the first clipped_count_ current
  std::size_t clipped_count_ = 0;
};

#endif

// The in-image neighbors of a whole run of locations at once: for a straight
// run of locations along one dimension, the part of the run at which each
// neighbor lies inside the image. Along a line the test of one neighbor is an
// interval of the run, so a caller can handle whole segments instead of
// asking for each location's neighbors in turn. The neighbors come in lines
// (neighbors one apart along the run's dimension, at the same offsets along
// the others), clipped a line at a time: a 15-by-15 square is 15 lines, not
// 225 neighbors.
#ifndef TAVNHOOD_NEIGHBORHOOD_RUN_PROCESSOR_H
#define TAVNHOOD_NEIGHBORHOOD_RUN_PROCESSOR_H

#include <cstdint>
#include <span>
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
  // The neighbors of one line that lie inside the image at some position of
  // the run: `count` neighbors at consecutive offsets along the run's
  // dimension, from `low` (the lowest offset) to `high`. At least one
  // neighbor of the line is inside at the positions [high.first, low.end);
  // the neighbors' own positions along the run, position plus offset, span
  // [low.first + offset of low, high.end + offset of high) there.
  struct ClippedLine {
    ClippedNeighbor low;
    ClippedNeighbor high;
    std::uint32_t count;
  };

  // Dimensions as NeighborhoodProcessor pads them: the longer of the image's
  // and the mask's size vectors, the shorter padded with 1s.
  NeighborhoodRunProcessor(const NeighborhoodDescription& description,
                           const unsigned int* image_size, unsigned int num_image_dims,
                           NeighborhoodSide side);

  // Makes current the run of `length` locations that starts at linear index
  // `location` and steps by one along dimension `dim`; the run must stay
  // inside the image. Lines inside at no position of the run are left out.
  void setRun(std::uint32_t location, std::uint32_t length, unsigned int dim);
  // The current run's lines; every neighbor inside at some position of the
  // run lies in exactly one of them.
  std::span<const ClippedLine> lines() const { return {clipped_.data(), clipped_count_}; }

 private:
  // Neighbors order[first] .. order[first + count - 1] of one dimension's
  // order, one apart along it.
  struct Line {
    std::uint32_t first;
    std::uint32_t count;
  };

  unsigned int num_dims_;
  std::vector<std::uint32_t> image_size_;
  std::vector<std::int32_t> subscript_offsets_;  // one row of num_dims_ entries per neighbor
  std::vector<std::int32_t> linear_offsets_;
  // Per dimension, the neighbors sorted by their offsets along the other
  // dimensions, then along this one, and cut into lines.
  std::vector<std::vector<std::uint32_t>> order_;
  std::vector<std::vector<Line>> lines_;
  std::vector<std::uint32_t> subscripts_;
  std::vector<ClippedLine> clipped_;  // room for every line; the first clipped_count_ current
  std::size_t clipped_count_ = 0;
};

#endif

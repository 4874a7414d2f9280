// A neighborhood processor that visits an image's elements in linear order.
#ifndef TAVNHOOD_LINEAR_TRAVERSAL_NEIGHBORHOOD_PROCESSOR_H
#define TAVNHOOD_LINEAR_TRAVERSAL_NEIGHBORHOOD_PROCESSOR_H

#include "tavnhood/neighborhood_processor.h"

// Stands at location 0 when built. begin() and end() give the neighbors found
// by the last updateNeighborhood() (or setLocation()).
class LinearTraversalNeighborhoodProcessor final : public NeighborhoodProcessor {
 public:
  using NeighborhoodProcessor::NeighborhoodProcessor;
  ~LinearTraversalNeighborhoodProcessor() override;

  void updateNeighborhood() { computeNeighbors(); }
  // May be called past the last element; only the location moves then.
  virtual void nextLocation();
  // The same as `count` calls of nextLocation(), for count at most
  // getRunLength(): skips a run handled as a whole.
  void skipLocations(std::uint32_t count) { advanceLocationsInLine(count); }
  // From the first location of a line, the same as count * getLineSize()
  // calls of nextLocation(), for count at most the lines after the current
  // one in its plane (see getLinesSharingClipping()): skips the lines that
  // shared the clipping of one already handled.
  void skipLines(std::uint32_t count) { advanceLines(count); }
};

#endif

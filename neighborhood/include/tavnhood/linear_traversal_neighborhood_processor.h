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
};

#endif

#include "nd_morphology.h"

#include "simd/logical_runs.h"
#include "tavnhood/linear_traversal_neighborhood_processor.h"
#include "tavnhood/neighborhood_description.h"

namespace tavmorphop {
namespace {

// Product of the sizes in unsigned 32-bit arithmetic; 1 for no dimensions.
std::uint32_t element_count(const std::uint32_t* size, std::uint32_t num_dims) {
  std::uint32_t count = 1;
  for (std::uint32_t d = 0; d < num_dims; ++d) count *= size[d];
  return count;
}

// One pass in linear order. Each step takes the current location's in-image
// neighbors and the run of following locations that share its clipping, so
// their neighbors are the same ones shifted: out over the whole run combines
// the input runs that start at those neighbors. Near the image's edge runs are
// short (often one location); in the interior they span the line.
void traverse_in_runs(LinearTraversalNeighborhoodProcessor& processor, std::uint32_t count,
                      const unsigned char* in, unsigned char* out, simd::RunsCombiner combine) {
  for (std::uint32_t i = 0; i < count;) {
    const NeighborhoodProcessor::OffsetList neighbors = processor.getClippedOffsets();
    const std::uint32_t run = processor.getRunLength();
    combine(in, i, neighbors.offsets, neighbors.count, run, out + i);
    processor.skipLocations(run);
    i += run;
  }
}

}  // namespace

// Gathered instead of scattered: out[i] is 1 when some neighbor of i in the
// reflected neighborhood, that is some j with i among j's neighbors, is true.
// That is the scatter's result, written once per element, with no clearing
// pass and at a cost that does not depend on the data.
void dilate_binary(const unsigned char* in, const std::uint32_t* in_size, std::uint32_t num_in_dims,
                   const unsigned char* nhood, const std::uint32_t* nhood_size,
                   std::uint32_t num_nhood_dims, unsigned char* out) {
  const NeighborhoodDescription description(nhood, num_nhood_dims, nhood_size, CenterType::kMiddle);
  LinearTraversalNeighborhoodProcessor processor(description.getReflection(), in_size, num_in_dims);
  traverse_in_runs(processor, element_count(in_size, num_in_dims), in, out,
                   simd::any_true_over_runs());
}

// out[i] is 1 when every neighbor of i inside the image is true.
void erode_binary(const unsigned char* in, const std::uint32_t* in_size, std::uint32_t num_in_dims,
                  const unsigned char* nhood, const std::uint32_t* nhood_size,
                  std::uint32_t num_nhood_dims, unsigned char* out) {
  const NeighborhoodDescription description(nhood, num_nhood_dims, nhood_size, CenterType::kMiddle);
  LinearTraversalNeighborhoodProcessor processor(description, in_size, num_in_dims);
  traverse_in_runs(processor, element_count(in_size, num_in_dims), in, out,
                   simd::all_true_over_runs());
}

}  // namespace tavmorphop

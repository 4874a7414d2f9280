#include "nd/nd_morphology.h"

#include <vector>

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

// The runs of one line as the processor cuts it, with copies of their
// clipped offsets, which the processor may overwrite once it moves.
class LineCut {
 public:
  void clear() {
    segments_.clear();
    offsets_.clear();
  }
  void add(std::uint32_t begin, std::uint32_t length,
           const NeighborhoodProcessor::OffsetList& neighbors) {
    segments_.push_back({begin, length, nullptr, neighbors.count});
    offsets_.insert(offsets_.end(), neighbors.offsets, neighbors.offsets + neighbors.count);
  }
  std::size_t num_offsets() const { return offsets_.size(); }
  bool empty() const { return segments_.empty(); }

  // The segments, pointing into the copies now that no more are added.
  const std::vector<simd::LineSegment>& segments() {
    const std::int32_t* next = offsets_.data();
    for (simd::LineSegment& segment : segments_) {
      segment.offsets = next;
      next += segment.count;
    }
    return segments_;
  }

 private:
  std::vector<simd::LineSegment> segments_;
  std::vector<std::int32_t> offsets_;
};

// Beyond this many clipped offsets per line (masks about as long as the
// line), the runs are combined as they come instead of being kept.
constexpr std::size_t kMaxOffsetsPerCut = 1 << 14;

// One pass in linear order. At the first location of a line the processor
// tells how many lines are clipped alike; the first of them is cut into runs
// of locations that share their clipping (their neighbors are the same ones
// shifted, so out over a run combines the input runs that start at those
// neighbors), and one call of the vector code applies that cut to all of
// them. Near the image's edge runs are short (often one location); in the
// interior they span the line, and blocks of lines span a plane.
void traverse_in_line_blocks(LinearTraversalNeighborhoodProcessor& processor, std::uint32_t count,
                             const unsigned char* in, unsigned char* out,
                             simd::LinesCombiner combine) {
  const std::uint32_t line_size = processor.getLineSize();
  LineCut cut;
  const auto flush = [&](std::uint32_t first, std::uint32_t lines) {
    const std::vector<simd::LineSegment>& segments = cut.segments();
    combine(in, first, segments.data(), segments.size(), line_size, lines, out + first);
    cut.clear();
  };
  for (std::uint32_t i = 0; i < count;) {
    std::uint32_t lines = processor.getLinesSharingClipping();
    for (std::uint32_t along = 0; along < line_size;) {
      const std::uint32_t run = processor.getRunLength();
      cut.add(along, run, processor.getClippedOffsets());
      processor.skipLocations(run);
      along += run;
      if (along < line_size && cut.num_offsets() > kMaxOffsetsPerCut) {
        flush(i, 1);  // the rest of the line starts a new cut
        lines = 1;
      }
    }
    if (!cut.empty()) flush(i, lines);
    processor.skipLines(lines - 1);
    i += lines * line_size;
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
  traverse_in_line_blocks(processor, element_count(in_size, num_in_dims), in, out,
                          simd::any_true_over_lines());
}

// out[i] is 1 when every neighbor of i inside the image is true.
void erode_binary(const unsigned char* in, const std::uint32_t* in_size, std::uint32_t num_in_dims,
                  const unsigned char* nhood, const std::uint32_t* nhood_size,
                  std::uint32_t num_nhood_dims, unsigned char* out) {
  const NeighborhoodDescription description(nhood, num_nhood_dims, nhood_size, CenterType::kMiddle);
  LinearTraversalNeighborhoodProcessor processor(description, in_size, num_in_dims);
  traverse_in_line_blocks(processor, element_count(in_size, num_in_dims), in, out,
                          simd::all_true_over_lines());
}

}  // namespace tavmorphop

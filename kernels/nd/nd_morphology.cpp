#include "nd/nd_morphology.h"

#include <algorithm>
#include <vector>

#include "interior/interior_pass.h"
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

// Lines [first_line, end_line) of the processor's traversal (lines along its
// first dimension longer than 1), positions [first, end) along each.
struct LineBlock {
  std::uint32_t first_line;
  std::uint32_t end_line;
  std::uint32_t first;
  std::uint32_t end;
};

// One pass in linear order over a block of lines. At the first location of
// a line the processor tells how many lines are clipped alike; the first of
// them is cut into runs of locations that share their clipping (their
// neighbors are the same ones shifted, so out over a run combines the input
// runs that start at those neighbors), and one call of the vector code
// applies that cut to all of them. Near the image's edge runs are short
// (often one location); in the interior they span the line, and blocks of
// lines span a plane. A block of whole lines walks on from line to line; a
// block of parts of lines moves to each part.
void traverse_in_line_blocks(LinearTraversalNeighborhoodProcessor& processor,
                             const LineBlock& block, const unsigned char* in, unsigned char* out,
                             simd::LinesCombiner combine) {
  if (block.first_line >= block.end_line || block.first >= block.end) return;
  const std::uint32_t line_size = processor.getLineSize();
  const bool whole_lines = block.first == 0 && block.end == line_size;
  // Lines clipped alike are counted from the first location of a line.
  const auto move_to = [&](std::uint32_t line) {
    processor.setLocation(line * line_size);
    const std::uint32_t sharing = processor.getLinesSharingClipping();
    if (block.first != 0) processor.setLocation(line * line_size + block.first);
    return sharing;
  };
  LineCut cut;
  const auto flush = [&](std::uint32_t first, std::uint32_t lines) {
    const std::vector<simd::LineSegment>& segments = cut.segments();
    combine(in, first, segments.data(), segments.size(), line_size, lines, out + first);
    cut.clear();
  };
  // The processor stands at location 0 when built.
  std::uint32_t sharing = block.first_line == 0 && block.first == 0
                              ? processor.getLinesSharingClipping()
                              : move_to(block.first_line);
  for (std::uint32_t line = block.first_line; line < block.end_line;) {
    const std::uint32_t start = line * line_size;
    std::uint32_t lines = std::min(sharing, block.end_line - line);
    for (std::uint32_t along = block.first; along < block.end;) {
      const std::uint32_t run = std::min(processor.getRunLength(), block.end - along);
      cut.add(along, run, processor.getClippedOffsets());
      processor.skipLocations(run);
      along += run;
      if (along < block.end && cut.num_offsets() > kMaxOffsetsPerCut) {
        flush(start, 1);  // the rest of the line starts a new cut
        lines = 1;
      }
    }
    if (!cut.empty()) flush(start, lines);
    line += lines;
    if (line >= block.end_line) break;
    if (whole_lines) {
      processor.skipLines(lines - 1);
      sharing = processor.getLinesSharingClipping();
    } else {
      sharing = move_to(line);
    }
  }
}

// The whole image as one block; none for an empty image, whose line size
// may be 0.
LineBlock all_lines(const LinearTraversalNeighborhoodProcessor& processor, std::uint32_t count) {
  const std::uint32_t line_size = processor.getLineSize();
  return {0, count == 0 ? 0 : count / line_size, 0, line_size};
}

// A rectangle of a two-dimensional image as a block: columns are the
// processor's lines, unless a single row is the only line.
LineBlock block_of(std::uint32_t rows, const ImageRect& part) {
  if (rows == 1) return {0, 1, part.first_col, part.end_col};
  return {part.first_col, part.end_col, part.first_row, part.end_row};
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
  traverse_in_line_blocks(processor, all_lines(processor, element_count(in_size, num_in_dims)), in,
                          out, simd::any_true_over_lines());
}

// out[i] is 1 when every neighbor of i inside the image is true.
void erode_binary(const unsigned char* in, const std::uint32_t* in_size, std::uint32_t num_in_dims,
                  const unsigned char* nhood, const std::uint32_t* nhood_size,
                  std::uint32_t num_nhood_dims, unsigned char* out) {
  const NeighborhoodDescription description(nhood, num_nhood_dims, nhood_size, CenterType::kMiddle);
  LinearTraversalNeighborhoodProcessor processor(description, in_size, num_in_dims);
  traverse_in_line_blocks(processor, all_lines(processor, element_count(in_size, num_in_dims)), in,
                          out, simd::all_true_over_lines());
}

void dilate_binary_part(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                        const NeighborhoodDescription& description, const ImageRect& part,
                        unsigned char* out) {
  const std::uint32_t image_size[2] = {rows, cols};
  LinearTraversalNeighborhoodProcessor processor(description.getReflection(), image_size, 2);
  traverse_in_line_blocks(processor, block_of(rows, part), in, out, simd::any_true_over_lines());
}

void erode_binary_part(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                       const NeighborhoodDescription& description, const ImageRect& part,
                       unsigned char* out) {
  const std::uint32_t image_size[2] = {rows, cols};
  LinearTraversalNeighborhoodProcessor processor(description, image_size, 2);
  traverse_in_line_blocks(processor, block_of(rows, part), in, out, simd::all_true_over_lines());
}

}  // namespace tavmorphop

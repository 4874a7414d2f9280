/*
 * Turns a mask and an image size into linear neighbor offsets, then follows a current location and
 * serves the neighbors that lie inside the image there. Clipping is split in two: a list for the
 * whole line settles dimensions 1 and up, and a list per line class settles dimension 0 from it. A
 * move updates the subscripts first, then the line key derived from them; only a changed key
 * rebuilds the first list and marks the cached class lists as not ready. Neighbors keep the same
 * relative order through both steps.
 */
#include "tavnhood/neighborhood_processor.h"

#include <algorithm>

#include "reaching_elements.h"
#include "subscripts.h"
#include "tavnhood/linear_traversal_neighborhood_processor.h"

namespace {

// Upper bound on the clipped offsets kept per processor (4 MiB); beyond it,
// clipped lists are recomputed at each location instead.
constexpr std::uint64_t kMaxCachedOffsets = std::uint64_t{1} << 20;

}  // namespace

NeighborhoodProcessor::NeighborhoodProcessor(NeighborhoodDescription description,
                                             const unsigned int* image_size,
                                             unsigned int num_image_dims) {
  const unsigned int all_dims = std::max(num_image_dims, description.getNumDims());
  std::vector<std::uint32_t> padded_size(all_dims, 1);
  std::copy(image_size, image_size + num_image_dims, padded_size.begin());
  // Dimensions of size 1 are dropped once the neighbors off them are left
  // out: the others have offset 0 along them, so they change neither a
  // linear index nor a clipping, and without them runs follow the first
  // dimension longer than 1, which is where consecutive locations lie.
  std::vector<unsigned int> kept;
  for (unsigned int d = 0; d < all_dims; ++d)
    if (padded_size[d] != 1) kept.push_back(d);
  num_dims_ = static_cast<unsigned int>(kept.size());
  for (const unsigned int d : kept) image_size_.push_back(padded_size[d]);
  reach_below_.assign(num_dims_, 0);
  reach_above_.assign(num_dims_, 0);

  const unsigned int mask_dims = description.getNumDims();
  const NeighborhoodDescription::TrueElements elements =
      tavnhood_detail::elements_reaching(description, image_size, num_image_dims);
  for (std::size_t k = 0; k < elements.count; ++k) {
    // Linear offsets are formed modulo 2^32, as the indices they are added to.
    std::uint32_t linear = 0;
    std::uint32_t stride = 1;
    for (unsigned int j = 0; j < num_dims_; ++j) {
      // kept[j] is the dimension's index before size-1 dimensions were dropped, which is how the
      // elements' rows are indexed. Beyond the mask's own dimensions the mask counts as size 1, so
      // the offset is 0.
      const std::int64_t offset = kept[j] < mask_dims ? elements.at(k, kept[j]) : 0;
      subscript_offsets_.push_back(static_cast<std::int32_t>(offset));
      // In a 10 by 8 image, offsets (-1, 1) give -1 + 1 * 10 = 9.
      linear += static_cast<std::uint32_t>(offset) * stride;
      stride *= image_size_[j];
      // Both reaches start at 0, so neighbors all on one side leave the other reach at 0 rather
      // than negative.
      reach_below_[j] = std::max(reach_below_[j], -offset);
      reach_above_[j] = std::max(reach_above_[j], offset);
    }
    linear_offsets_.push_back(static_cast<std::int32_t>(linear));
  }
  num_neighbors_ = static_cast<std::uint32_t>(linear_offsets_.size());
  if (num_dims_ > 0) {
    line_size_ = image_size_[0];
    clear_begin_ = reach_below_[0];
    clear_end_ = std::int64_t{line_size_} - reach_above_[0];
    const std::uint64_t classes = reach_below_[0] + reach_above_[0] + 1;
    // A 15-by-15 square with its center in the middle reaches 7 both ways: 15 classes of 225
    // offsets, 3375 in all, well within the bound. Above it num_classes_ stays 0, which sends
    // every clipped lookup to the uncached buffer.
    if (classes * num_neighbors_ <= kMaxCachedOffsets)
      num_classes_ = static_cast<std::uint32_t>(classes);
  }
  subscripts_.assign(num_dims_, 0);
  line_key_.assign(2 * (num_dims_ > 0 ? num_dims_ - 1 : 0), 0);
  updateLineKey();
  // Called directly, not through refreshLine(): with a reach of 1 below and 0 above, the key at
  // location 0 equals its initial zeros and counts as unchanged, yet the first line is not clear.
  rebuildLine();
}

NeighborhoodProcessor::~NeighborhoodProcessor() = default;

void NeighborhoodProcessor::prepareLists() {
  if (lists_.ready) return;
  lists_.current.resize(num_neighbors_);
  lists_.in_line.resize(num_neighbors_);
  lists_.uncached_offsets.resize(num_neighbors_);
  lists_.class_counts.resize(num_classes_);
  lists_.ready = true;
  // Uses the current line key, so the lists may be built in the middle of a traversal. It also
  // replaces the zero counts left by resize(), which would read as finished empty lists.
  collectInLine();
}

void NeighborhoodProcessor::setLocation(std::uint32_t location) {
  location_ = location;
  tavnhood_detail::subscripts_of(location, image_size_.data(), num_dims_, subscripts_.data());
  refreshLine();
  computeNeighbors();
}

// With size 10 and reaches of 2 below and 1 above, the clear range is [2, 9): positions 0 and 1
// are classes 0 and 1, positions 2 to 8 share class 2, and position 9 is class 3.
std::uint32_t NeighborhoodProcessor::lineClass() const {
  if (num_dims_ == 0) return 0;
  const std::int64_t s = subscripts_[0];
  if (s < clear_begin_) return static_cast<std::uint32_t>(s);
  if (s >= clear_end_) return static_cast<std::uint32_t>(clear_begin_ + 1 + (s - clear_end_));
  return static_cast<std::uint32_t>(clear_begin_);
}

bool NeighborhoodProcessor::updateLineKey() {
  bool changed = false;
  for (unsigned int d = 1; d < num_dims_; ++d) {
    const std::int64_t s = subscripts_[d];
    // The cap makes all lines far from the edges compare equal: with size 100 and a reach of 2
    // each way, subscripts 2 to 97 all give the key (2, 2), so moving among them rebuilds nothing.
    const std::int64_t below = std::min(s, reach_below_[d]);
    const std::int64_t above = std::min(std::int64_t{image_size_[d]} - 1 - s, reach_above_[d]);
    std::int64_t* key = &line_key_[2 * (d - 1)];
    changed = changed || key[0] != below || key[1] != above;
    key[0] = below;
    key[1] = above;
  }
  return changed;
}

void NeighborhoodProcessor::refreshLine() {
  if (updateLineKey()) rebuildLine();
}

void NeighborhoodProcessor::rebuildLine() {
  line_clear_ = true;
  for (unsigned int d = 1; d < num_dims_; ++d) {
    const std::int64_t* key = &line_key_[2 * (d - 1)];
    // Both distances must equal the full reach, so no line is clear in an image narrower than the
    // two reaches plus one.
    line_clear_ = line_clear_ && key[0] == reach_below_[d] && key[1] == reach_above_[d];
  }
  if (lists_.ready) collectInLine();
}

void NeighborhoodProcessor::collectInLine() {
  Lists& lists = lists_;
  lists.num_in_line = 0;
  const std::int32_t* offsets = subscript_offsets_.data();
  for (std::uint32_t k = 0; k < num_neighbors_; ++k, offsets += num_dims_) {
    bool inside = true;
    for (unsigned int d = 1; d < num_dims_ && inside; ++d) {
      const std::int64_t* key = &line_key_[2 * (d - 1)];
      inside = offsets[d] >= -key[0] && offsets[d] <= key[1];
    }
    if (inside) lists.in_line[lists.num_in_line++] = k;
  }
  // The cached class lists were filtered from the previous in-line list and no longer hold.
  std::fill(lists.class_counts.begin(), lists.class_counts.end(), kNotReady);
}

// Reads the in-line list, so prepareLists() must have run and the line key must match the current
// subscripts.
std::uint32_t NeighborhoodProcessor::collectClipped(std::int32_t* dst) const {
  std::int64_t below = 0;
  std::int64_t above = 0;
  if (num_dims_ > 0) {
    const std::int64_t s = subscripts_[0];
    below = std::min(s, reach_below_[0]);
    above = std::min(std::int64_t{image_size_[0]} - 1 - s, reach_above_[0]);
  }
  std::uint32_t count = 0;
  const Lists& lists = lists_;
  for (std::uint32_t j = 0; j < lists.num_in_line; ++j) {
    const std::uint32_t k = lists.in_line[j];
    const std::int64_t offset = num_dims_ > 0 ? subscript_offsets_[k * num_dims_] : 0;
    if (offset >= -below && offset <= above) dst[count++] = linear_offsets_[k];
  }
  return count;
}

NeighborhoodProcessor::OffsetList NeighborhoodProcessor::getOffsetsNearEdge() {
  prepareLists();
  Lists& lists = lists_;
  const std::uint32_t line_class = lineClass();
  // In a one-dimensional image the location just past the end has subscript line_size_, whose
  // class is exactly the number of classes, one beyond the last list.
  if (line_class >= num_classes_) {  // cache too large, or past the image's end
    return {lists.uncached_offsets.data(), collectClipped(lists.uncached_offsets.data())};
  }
  if (lists.class_offsets.empty())
    lists.class_offsets.resize(std::size_t{num_classes_} * num_neighbors_);
  std::int32_t* offsets = lists.class_offsets.data() + std::size_t{line_class} * num_neighbors_;
  std::uint32_t& count = lists.class_counts[line_class];
  if (count == kNotReady) count = collectClipped(offsets);
  return {offsets, count};
}

void NeighborhoodProcessor::computeNeighbors() {
  // Needed even though getOffsetsNearEdge() does the same: a location clear of all edges never
  // gets there, and `current` would have no room for the stores below.
  prepareLists();
  // Over locals, so that the stores cannot be taken to alias the processor's
  // members and the loop vectorizes.
  const OffsetList list = getClippedOffsets();
  const std::uint32_t base = location_;
  std::uint32_t* dst = lists_.current.data();
  for (std::uint32_t j = 0; j < list.count; ++j)
    dst[j] = base + static_cast<std::uint32_t>(list.offsets[j]);
  lists_.num_current = list.count;
}

void NeighborhoodProcessor::advanceLocation() {
  advanceLocationsInLine(1);
}

std::uint32_t NeighborhoodProcessor::getLinesSharingClipping() const {
  // Along a range of the second dimension the other subscripts stay, and so
  // does the clipping wherever the second subscript is clear of both edges.
  if (num_dims_ < 2) return 1;
  const std::int64_t s = subscripts_[1];
  const std::int64_t clear_end = std::int64_t{image_size_[1]} - reach_above_[1];
  if (s < reach_below_[1] || s >= clear_end) return 1;
  // With size 100 and a reach of 2 each way, the line at subscript 2 gives 98 - 2 = 96, and the
  // one at subscript 0 gives 1.
  return static_cast<std::uint32_t>(clear_end - s);
}

void NeighborhoodProcessor::advanceLines(std::uint32_t count) {
  if (count == 0) return;
  location_ += count * line_size_;
  if (num_dims_ < 2) return;
  // All lines but the last stay within the range; the last may carry.
  subscripts_[1] += count - 1;
  // Adds the last step itself: 6 lines on from subscript 2 of 8 goes to 7 above, then to 8 here,
  // which carries into the next dimension if there is one.
  startNextLine();
}

void NeighborhoodProcessor::startNextLine() {
  subscripts_[0] = 0;
  for (unsigned int d = 1; d < num_dims_; ++d) {
    // The last dimension is not wrapped: past the end of a 4 by 3 image the subscripts are (0, 3),
    // not (0, 0), so the location is not mistaken for the first one.
    if (++subscripts_[d] < image_size_[d] || d + 1 == num_dims_) break;
    subscripts_[d] = 0;
  }
  refreshLine();
}

LinearTraversalNeighborhoodProcessor::~LinearTraversalNeighborhoodProcessor() = default;

void LinearTraversalNeighborhoodProcessor::nextLocation() {
  advanceLocation();
}

#include "tavnhood/neighborhood_processor.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "subscripts.h"
#include "tavnhood/linear_traversal_neighborhood_processor.h"

namespace {

// Build ids, from 1 on.
std::atomic<std::uint64_t> next_build_id{1};

// Upper bound on the clipped offsets kept per processor (4 MiB); beyond it,
// clipped lists are recomputed at each location instead.
constexpr std::uint64_t kMaxCachedOffsets = std::uint64_t{1} << 20;

}  // namespace

NeighborhoodProcessor::NeighborhoodProcessor(NeighborhoodDescription description,
                                             const unsigned int* image_size,
                                             unsigned int num_image_dims)
    : build_id_(next_build_id.fetch_add(1, std::memory_order_relaxed)) {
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
  std::vector<std::uint32_t> sizes;
  for (const unsigned int d : kept) sizes.push_back(padded_size[d]);
  std::vector<std::int64_t> reach_below(num_dims_, 0);
  std::vector<std::int64_t> reach_above(num_dims_, 0);

  const unsigned int mask_dims = description.getNumDims();
  auto offset_along = [&](std::size_t k, unsigned int d) -> std::int64_t {
    return d < mask_dims ? description.getSubscriptOffset(k, d) : 0;
  };
  std::vector<std::int32_t> subscript_offsets;
  std::vector<std::int32_t> linear_offsets;
  for (std::size_t k = 0; k < description.getNumTrueElements(); ++k) {
    bool can_be_inside = true;
    for (unsigned int d = 0; d < all_dims && can_be_inside; ++d) {
      const std::int64_t offset = offset_along(k, d);
      can_be_inside = (offset < 0 ? -offset : offset) < padded_size[d];
    }
    if (!can_be_inside) continue;
    // Linear offsets are formed modulo 2^32, as the indices they are added to.
    std::uint32_t linear = 0;
    std::uint32_t stride = 1;
    for (unsigned int j = 0; j < num_dims_; ++j) {
      const std::int64_t offset = offset_along(k, kept[j]);
      subscript_offsets.push_back(static_cast<std::int32_t>(offset));
      linear += static_cast<std::uint32_t>(offset) * stride;
      stride *= sizes[j];
      reach_below[j] = std::max(reach_below[j], -offset);
      reach_above[j] = std::max(reach_above[j], offset);
    }
    linear_offsets.push_back(static_cast<std::int32_t>(linear));
  }
  num_neighbors_ = static_cast<std::uint32_t>(linear_offsets.size());
  line_size_ = 1;
  clear_begin_ = 0;
  clear_end_ = 1;
  location_ = 0;
  num_classes_ = 0;
  if (num_dims_ > 0) {
    line_size_ = sizes[0];
    clear_begin_ = reach_below[0];
    clear_end_ = std::int64_t{line_size_} - reach_above[0];
    const std::uint64_t classes = reach_below[0] + reach_above[0] + 1;
    if (classes * num_neighbors_ <= kMaxCachedOffsets)
      num_classes_ = static_cast<std::uint32_t>(classes);
  }
  const Placement place = placement(fixedBytes(), stateBytes(), fixedBytes() > kShareBytes);
  std::shared_ptr<std::byte[]> block;
  if (!place.fixed_inline) block.reset(new std::byte[fixedBytes()]);
  const FixedArrays fixed = layOutFixed(place.fixed_inline ? inline_ : block.get());
  std::copy(sizes.begin(), sizes.end(), fixed.image_size);
  std::copy(reach_below.begin(), reach_below.end(), fixed.reach_below);
  std::copy(reach_above.begin(), reach_above.end(), fixed.reach_above);
  std::copy(subscript_offsets.begin(), subscript_offsets.end(), fixed.subscript_offsets);
  std::copy(linear_offsets.begin(), linear_offsets.end(), fixed.linear_offsets);
  shared_fixed_ = std::move(block);
  shared_builder_ = std::this_thread::get_id();
  if (place.heap_state) heap_state_.reset(new std::byte[stateBytes()]);
  layOutState(heap_state_ ? heap_state_.get() : inline_ + place.state_at);
  std::fill_n(subscripts_, num_dims_, 0);
  std::fill_n(line_key_, 2 * (num_dims_ > 0 ? num_dims_ - 1 : 0), 0);
  updateLineKey();
  rebuildLine();
}

NeighborhoodProcessor::NeighborhoodProcessor(const NeighborhoodProcessor& other) {
  copyFrom(other);
}

NeighborhoodProcessor& NeighborhoodProcessor::operator=(const NeighborhoodProcessor& other) {
  if (this != &other) copyFrom(other);
  return *this;
}

NeighborhoodProcessor::~NeighborhoodProcessor() = default;

std::size_t NeighborhoodProcessor::fixedBytes() const {
  const std::size_t dims = num_dims_;
  return 2 * dims * sizeof(std::int64_t) +
         (dims + std::size_t{num_neighbors_} * (dims + 1)) * sizeof(std::uint32_t);
}

std::size_t NeighborhoodProcessor::stateBytes() const {
  const std::size_t dims = num_dims_;
  return 2 * (dims > 0 ? dims - 1 : 0) * sizeof(std::int64_t) + dims * sizeof(std::uint32_t);
}

namespace {

// Points arrays one after another from `next`. The blocks are aligned for
// 8-byte entries (operator new aligns for any scalar type), which come
// first, and a byte array provides the storage for the arrays laid out in it.
class ArrayCursor {
 public:
  explicit ArrayCursor(std::byte* next) : next_(next) {}
  template <typename T>
  void take(T*& array, std::size_t count) {
    array = reinterpret_cast<T*>(next_);
    next_ += count * sizeof(T);
  }

 private:
  std::byte* next_;
};

}  // namespace

NeighborhoodProcessor::Placement NeighborhoodProcessor::placement(std::size_t fixed_bytes,
                                                                  std::size_t state_bytes,
                                                                  bool fixed_elsewhere) {
  // The state starts with 8-byte entries.
  const std::size_t after_fixed = (fixed_bytes + 7) / 8 * 8;
  const bool fixed_inline = !fixed_elsewhere && after_fixed + state_bytes <= kInlineBytes;
  const std::size_t state_at = fixed_inline ? after_fixed : 0;
  return {fixed_inline, state_at, state_at + state_bytes > kInlineBytes};
}

NeighborhoodProcessor::FixedArrays NeighborhoodProcessor::layOutFixed(std::byte* block) {
  const std::size_t dims = num_dims_;
  FixedArrays arrays{};
  ArrayCursor cursor(block);
  cursor.take(arrays.reach_below, dims);
  cursor.take(arrays.reach_above, dims);
  cursor.take(arrays.image_size, dims);
  cursor.take(arrays.subscript_offsets, std::size_t{num_neighbors_} * dims);
  cursor.take(arrays.linear_offsets, num_neighbors_);
  fixed_ = block;
  reach_below_ = arrays.reach_below;
  reach_above_ = arrays.reach_above;
  image_size_ = arrays.image_size;
  subscript_offsets_ = arrays.subscript_offsets;
  linear_offsets_ = arrays.linear_offsets;
  return arrays;
}

void NeighborhoodProcessor::layOutState(std::byte* state) {
  const std::size_t dims = num_dims_;
  ArrayCursor cursor(state);
  cursor.take(line_key_, 2 * (dims > 0 ? dims - 1 : 0));
  cursor.take(subscripts_, dims);
}

void NeighborhoodProcessor::prepareLists() {
  if (lists_) return;
  auto lists = std::make_unique<Lists>();
  lists->current.resize(num_neighbors_);
  lists->in_line.resize(num_neighbors_);
  lists->uncached_offsets.resize(num_neighbors_);
  lists->class_counts.resize(num_classes_);
  lists_ = std::move(lists);
  collectInLine();
}

namespace {

// memcpy through the C library. Where the compiler can bound the size, as it
// can for the arrays inside a processor, it expands the copy into a string
// move, which made copying a processor of the 3-by-3 block 1.6 times as slow.
void copy_bytes(void* to, const void* from, std::size_t n) {
  asm("" : "+r"(n));  // hides the bound
  std::memcpy(to, from, n);
}

// `p`, which points into the block at `from`, moved to the same place in the
// block at `to`.
template <typename T>
T* rebased(const T* p, const std::byte* from, std::byte* to) {
  return reinterpret_cast<T*>(to + (reinterpret_cast<const std::byte*>(p) - from));
}

}  // namespace

void NeighborhoodProcessor::copyFrom(const NeighborhoodProcessor& other) {
  // What can throw comes first, so that a failed assignment leaves this
  // processor as it was.
  std::unique_ptr<Lists> lists;
  if (other.lists_) lists = std::make_unique<Lists>(*other.lists_);
  // A processor that holds its arrays and its state inside itself, as the
  // one a parallel loop's body copies for each piece does, is copied with
  // one copy of its bytes up to the end of its state, which lands the same
  // way here. Through the placement and allocation checks below, copying
  // the 3-by-3 block's processor took 18 ns instead of 12.5, and the 3-by-3
  // dilation of 1024 by 1024 by the twod export on one thread, in pieces two
  // columns wide, 4 % longer.
  if (other.fixed_ == other.inline_ && !other.heap_state_) {
    const auto* other_state = reinterpret_cast<const std::byte*>(other.line_key_);
    const auto state_at = static_cast<std::size_t>(other_state - other.inline_);
    copy_bytes(inline_, other.inline_, state_at + other.stateBytes());
    shared_fixed_.reset();
    heap_state_.reset();
    lists_ = std::move(lists);
    adopt(other, inline_, inline_ + state_at);
    return;
  }
  const std::size_t fixed_bytes = other.fixedBytes();
  const std::size_t state_bytes = other.stateBytes();
  const bool share = other.shared_fixed_ && other.shared_builder_ == std::this_thread::get_id();
  const Placement place = placement(fixed_bytes, state_bytes, share);
  std::shared_ptr<std::byte[]> own_block;
  if (!share && !place.fixed_inline) own_block.reset(new std::byte[fixed_bytes]);
  std::unique_ptr<std::byte[]> heap_state;
  if (place.heap_state) heap_state.reset(new std::byte[state_bytes]);

  std::byte* const state = place.heap_state ? heap_state.get() : inline_ + place.state_at;
  // Shared, the fixed arrays are only read through the pointers below.
  std::byte* const fixed = share                ? const_cast<std::byte*>(other.fixed_)
                           : place.fixed_inline ? inline_
                                                : own_block.get();
  if (!share) copy_bytes(fixed, other.fixed_, fixed_bytes);
  copy_bytes(state, other.line_key_, state_bytes);
  if (share) {
    shared_fixed_ = other.shared_fixed_;
    shared_builder_ = other.shared_builder_;
  } else {
    if (own_block) shared_builder_ = std::this_thread::get_id();
    shared_fixed_ = std::move(own_block);
  }
  heap_state_ = std::move(heap_state);
  lists_ = std::move(lists);
  adopt(other, fixed, state);
}

void NeighborhoodProcessor::adopt(const NeighborhoodProcessor& other, std::byte* fixed,
                                  std::byte* state) {
  num_dims_ = other.num_dims_;
  num_neighbors_ = other.num_neighbors_;
  num_classes_ = other.num_classes_;
  build_id_ = other.build_id_;
  fixed_ = fixed;
  reach_below_ = rebased(other.reach_below_, other.fixed_, fixed);
  reach_above_ = rebased(other.reach_above_, other.fixed_, fixed);
  image_size_ = rebased(other.image_size_, other.fixed_, fixed);
  subscript_offsets_ = rebased(other.subscript_offsets_, other.fixed_, fixed);
  linear_offsets_ = rebased(other.linear_offsets_, other.fixed_, fixed);
  const auto* other_state = reinterpret_cast<const std::byte*>(other.line_key_);
  line_key_ = rebased(other.line_key_, other_state, state);
  subscripts_ = rebased(other.subscripts_, other_state, state);
  line_size_ = other.line_size_;
  clear_begin_ = other.clear_begin_;
  clear_end_ = other.clear_end_;
  location_ = other.location_;
  line_clear_ = other.line_clear_;
}

void NeighborhoodProcessor::setLocation(std::uint32_t location) {
  location_ = location;
  tavnhood_detail::subscripts_of(location, image_size_, num_dims_, subscripts_);
  refreshLine();
  computeNeighbors();
}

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
    line_clear_ = line_clear_ && key[0] == reach_below_[d] && key[1] == reach_above_[d];
  }
  if (lists_) collectInLine();
}

void NeighborhoodProcessor::collectInLine() {
  Lists& lists = *lists_;
  lists.num_in_line = 0;
  const std::int32_t* offsets = subscript_offsets_;
  for (std::uint32_t k = 0; k < num_neighbors_; ++k, offsets += num_dims_) {
    bool inside = true;
    for (unsigned int d = 1; d < num_dims_ && inside; ++d) {
      const std::int64_t* key = &line_key_[2 * (d - 1)];
      inside = offsets[d] >= -key[0] && offsets[d] <= key[1];
    }
    if (inside) lists.in_line[lists.num_in_line++] = k;
  }
  std::fill(lists.class_counts.begin(), lists.class_counts.end(), kNotReady);
}

std::uint32_t NeighborhoodProcessor::collectClipped(std::int32_t* dst) const {
  std::int64_t below = 0;
  std::int64_t above = 0;
  if (num_dims_ > 0) {
    const std::int64_t s = subscripts_[0];
    below = std::min(s, reach_below_[0]);
    above = std::min(std::int64_t{image_size_[0]} - 1 - s, reach_above_[0]);
  }
  std::uint32_t count = 0;
  const Lists& lists = *lists_;
  for (std::uint32_t j = 0; j < lists.num_in_line; ++j) {
    const std::uint32_t k = lists.in_line[j];
    const std::int64_t offset = num_dims_ > 0 ? subscript_offsets_[k * num_dims_] : 0;
    if (offset >= -below && offset <= above) dst[count++] = linear_offsets_[k];
  }
  return count;
}

NeighborhoodProcessor::OffsetList NeighborhoodProcessor::getOffsetsNearEdge() {
  prepareLists();
  Lists& lists = *lists_;
  const std::uint32_t line_class = lineClass();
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
  prepareLists();
  // Over locals, so that the stores cannot be taken to alias the processor's
  // members and the loop vectorizes.
  const OffsetList list = getClippedOffsets();
  const std::uint32_t base = location_;
  std::uint32_t* dst = lists_->current.data();
  for (std::uint32_t j = 0; j < list.count; ++j)
    dst[j] = base + static_cast<std::uint32_t>(list.offsets[j]);
  lists_->num_current = list.count;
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
  return static_cast<std::uint32_t>(clear_end - s);
}

void NeighborhoodProcessor::advanceLines(std::uint32_t count) {
  if (count == 0) return;
  location_ += count * line_size_;
  if (num_dims_ < 2) return;
  // All lines but the last stay within the range; the last may carry.
  subscripts_[1] += count - 1;
  startNextLine();
}

void NeighborhoodProcessor::startNextLine() {
  subscripts_[0] = 0;
  for (unsigned int d = 1; d < num_dims_; ++d) {
    if (++subscripts_[d] < image_size_[d] || d + 1 == num_dims_) break;
    subscripts_[d] = 0;
  }
  refreshLine();
}

LinearTraversalNeighborhoodProcessor::~LinearTraversalNeighborhoodProcessor() = default;

void LinearTraversalNeighborhoodProcessor::nextLocation() {
  advanceLocation();
}

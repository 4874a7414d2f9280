// A neighborhood applied to one image size: the linear offsets of the
// neighbors, and the in-image neighbors of a current location.
#ifndef TAVNHOOD_NEIGHBORHOOD_PROCESSOR_H
#define TAVNHOOD_NEIGHBORHOOD_PROCESSOR_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "tavnhood/neighborhood_description.h"

class NeighborhoodProcessor {
 public:
  // Walks absolute linear indices of the current location's neighbors.
  using iterator = const std::uint32_t*;

  // The processor works over as many dimensions as the longer of the image's
  // and the mask's size vectors, padding the shorter with trailing 1s. A
  // neighbor that can never lie inside the image (its offset along some
  // dimension is at least that dimension's size, as any nonzero offset along
  // a dimension of size 1) is left out of the offsets and of every range.
  NeighborhoodProcessor(NeighborhoodDescription description, const unsigned int* image_size,
                        unsigned int num_image_dims);
  NeighborhoodProcessor(const NeighborhoodProcessor& other);
  NeighborhoodProcessor& operator=(const NeighborhoodProcessor& other);
  virtual ~NeighborhoodProcessor();

  std::uint32_t getNumNeighbors() const { return num_neighbors_; }
  // Linear offsets from the center, modulo 2^32: adding one to an unsigned
  // 32-bit index of an element whose neighbor lies inside the image gives that
  // neighbor's index exactly.
  const std::int32_t* getNeighborOffsets() const { return linear_offsets_; }

  // The same for a processor and all its copies, and different for
  // processors built apart: two processors with the same build id have the
  // same neighbors, offsets and image size.
  std::uint64_t getBuildId() const { return build_id_; }

  // Makes `location` current and computes its in-image neighbors.
  void setLocation(std::uint32_t location);
  iterator begin() const { return lists_ ? lists_->current.data() : nullptr; }
  iterator end() const { return lists_ ? begin() + lists_->num_current : nullptr; }

  // How many locations, from the current one on in linear order (along the
  // first dimension longer than 1), share its clipping: each has the in-image neighbors of the
  // current one, shifted by its distance from it. At least 1; only meaningful for a location inside
  // the image. Such a run lets a caller handle whole contiguous segments instead of single
  // locations.
  std::uint32_t getRunLength() const {
    return clearAlongLine() && num_dims_ > 0
               ? static_cast<std::uint32_t>(clear_end_ - subscripts_[0])
               : 1;
  }

  // Locations per line: the size of the first dimension longer than 1, or 1.
  std::uint32_t getLineSize() const { return line_size_; }

  // From the current location, the first of its line, how many lines in a
  // row (this one included, all in one plane: the same subscripts along the
  // dimensions after the first two longer than 1) are clipped alike: at each
  // position along the line, every one of them has the in-image neighbors of
  // this line's location there, shifted by the distance between the lines.
  // At least 1. A caller can cut one line into runs and apply the cut to all
  // of them.
  std::uint32_t getLinesSharingClipping() const;

  // The current location's in-image neighbors as linear offsets from it,
  // modulo 2^32 as getNeighborOffsets(), in the order begin() to end() would
  // list them. Valid until the processor moves; cheaper than updating the
  // neighbor list for a caller that adds the offsets itself, for instance to
  // every location of a run.
  struct OffsetList {
    const std::int32_t* offsets;
    std::uint32_t count;
  };
  OffsetList getClippedOffsets() {
    if (line_clear_ && clearAlongLine()) return {linear_offsets_, num_neighbors_};
    return getOffsetsNearEdge();
  }

 protected:
  // Recomputes the neighbor list of the current location.
  void computeNeighbors();
  // Moves to the next location in linear order without any division.
  void advanceLocation();
  // Moves on by `count` whole lines from the first location of a line, at
  // most to the end of its plane.
  void advanceLines(std::uint32_t count);
  // Moves on by `count` locations, at most to the end of the current line.
  void advanceLocationsInLine(std::uint32_t count) {
    location_ += count;
    if (num_dims_ == 0) return;
    subscripts_[0] += count;
    if (subscripts_[0] >= line_size_ && num_dims_ > 1) startNextLine();
  }

 private:
  // Whether the current location is clear of both ends of its line.
  bool clearAlongLine() const {
    return num_dims_ == 0 || (subscripts_[0] >= clear_begin_ && subscripts_[0] < clear_end_);
  }
  // getClippedOffsets() for a location within reach of an edge.
  OffsetList getOffsetsNearEdge();
  // Where along its line a location stands, as far as clipping
  // goes: one class per position within reach of either edge, one for the
  // positions clear of both.
  std::uint32_t lineClass() const;
  // Called when the first subscript reached the line's end: carries into the
  // following dimensions.
  void startNextLine();
  // Updates the current line's distances from the edges of dimensions 1 and
  // up; returns whether they changed.
  bool updateLineKey();
  // Rebuilds what depends on those distances when they changed.
  void refreshLine();
  // Recomputes whether the current line is clear of the edges of dimensions
  // 1 and up, and the neighbor lists that depend on the line when they exist.
  void rebuildLine();
  // Recomputes which neighbors lie inside the image along dimensions 1 and up
  // at the current line, and forgets the clipped lists of the previous one.
  void collectInLine();
  // Writes to `dst` the offset of every neighbor that lies inside the image
  // at the current location; returns how many.
  std::uint32_t collectClipped(std::int32_t* dst) const;

  // Pointers to the arrays fixed at construction, laid out in one block.
  struct FixedArrays {
    std::int64_t* reach_below;
    std::int64_t* reach_above;
    std::uint32_t* image_size;
    std::int32_t* subscript_offsets;
    std::int32_t* linear_offsets;
  };
  // Bytes of the fixed arrays and of the per-copy location state, for the
  // current sizes (num_dims_, num_neighbors_).
  std::size_t fixedBytes() const;
  std::size_t stateBytes() const;
  // Where a processor keeps its arrays: the fixed ones at the start of
  // inline_ or in a block elsewhere; the state in inline_, after them or at
  // its start when they are elsewhere, or on the heap when it does not fit.
  struct Placement {
    bool fixed_inline;
    std::size_t state_at;  // in inline_, unless heap_state
    bool heap_state;
  };
  static Placement placement(std::size_t fixed_bytes, std::size_t state_bytes,
                             bool fixed_elsewhere);
  // Lays the fixed arrays out in `block`, of fixedBytes() bytes, the 8-byte
  // ones first, and makes them the processor's; points the state into
  // `state`, of stateBytes(), likewise.
  FixedArrays layOutFixed(std::byte* block);
  void layOutState(std::byte* state);
  // Builds the neighbor lists for the current location unless they exist.
  void prepareLists();
  // Makes this processor a copy of `other` in its current state.
  void copyFrom(const NeighborhoodProcessor& other);
  // Takes other's sizes, build id and location, with its arrays at the same
  // places in `fixed` and in `state`, which hold copies of them (or other's
  // own fixed block, shared).
  void adopt(const NeighborhoodProcessor& other, std::byte* fixed, std::byte* state);

  // The members below that are not objects of a class have no default
  // values: both constructors set each of them, and a copy, which the bodies
  // of a parallel loop make for every piece, would write them twice.
  //
  // The image's dimensions of a size other than 1 (after padding the shorter
  // size vector with 1s), in order; below, dimension d means the d-th of
  // these, and a line is the run of locations along dimension 0 that share
  // all other subscripts.
  unsigned int num_dims_;
  std::uint32_t num_neighbors_;
  std::uint64_t build_id_;
  // The arrays fixed at construction live in one block that never changes.
  // A processor whose block is larger than kShareBytes builds it on the
  // heap, and its copies made on the thread that built it share it: the
  // bodies of a parallel loop copy the processor for each piece, and copying
  // the offsets (2.7 KB for a 15-by-15 square) took a tenth of a 15-by-15
  // dilation of 1024 by 1024 on one thread, whose pieces are two columns
  // wide. A copy made on another thread copies the block into itself (onto
  // the heap when it does not fit, a block of its own that its copies on its
  // thread share): the threads of a loop sharing one reference count all
  // wrote its cache line at every copy, which made a 3-by-3 dilation of 1024
  // by 1024 on 15 threads take 1.5 times as long. Smaller blocks stay inside
  // the processor, where a copy takes them and the location state in one
  // memcpy, and building a processor allocates no block: sharing them too
  // on the building thread changed the 3-by-3 and 5-by-5 ellipse rows of
  // 1024 by 1024 by 1 to 2 % either way (0.99 on one thread, 1.02 on 15).
  static constexpr std::size_t kShareBytes = 1024;
  static constexpr std::size_t kInlineBytes = 4096;
  alignas(std::int64_t) std::byte inline_[kInlineBytes];
  std::shared_ptr<const std::byte[]> shared_fixed_;  // null when inline_ holds them
  std::thread::id shared_builder_;                   // the thread that built shared_fixed_
  const std::byte* fixed_;                           // the block in use
  const std::uint32_t* image_size_;
  const std::int32_t* subscript_offsets_;  // num_neighbors_ rows of num_dims_ entries
  const std::int32_t* linear_offsets_;
  // How far the neighbors reach below and above a location, per dimension; a
  // location at least that far from every edge needs no clipping.
  const std::int64_t* reach_below_;
  const std::int64_t* reach_above_;
  // Each copy's own location state, in inline_: after the fixed arrays when
  // they are there too, so that a copy takes both at once. It takes 20 bytes
  // per dimension of a size other than 1; only an image of hundreds of them
  // (an empty one) needs it on the heap.
  std::unique_ptr<std::byte[]> heap_state_;
  std::uint32_t* subscripts_;
  // The current line's distances from the edges of dimensions 1 and up
  // (capped at the reach), which decide which neighbors lie inside along them.
  std::int64_t* line_key_;
  bool line_clear_;
  // Along dimension 0, its size and the positions clear of both ends,
  // [clear_begin_, clear_end_), kept apart for the calls made at every run.
  std::uint32_t line_size_;
  std::int64_t clear_begin_;
  std::int64_t clear_end_;
  std::uint32_t location_;
  // How many line classes keep their clipped offsets (see Lists); none when
  // that would take too much memory.
  std::uint32_t num_classes_;
  // The neighbor lists, built when the processor first needs them: a
  // processor copied for its offsets alone never does, and its copies copy
  // none.
  struct Lists {
    // Room for every neighbor; the first num_current are the current
    // location's in-image neighbors.
    std::vector<std::uint32_t> current;
    std::uint32_t num_current = 0;
    // The neighbors inside the image along dimensions 1 and up at the
    // current line; room for every neighbor.
    std::vector<std::uint32_t> in_line;
    std::uint32_t num_in_line = 0;
    // Room for every neighbor's offset, for a class without a list of its own.
    std::vector<std::int32_t> uncached_offsets;
    // Clipped neighbor offsets per line class, computed when first needed
    // on the current line and kept while the line's key stays: class c's
    // list starts at c * num_neighbors_ in `class_offsets`, which is
    // allocated at the first such list, and holds class_counts[c] offsets,
    // or kNotReady.
    std::vector<std::uint32_t> class_counts;
    std::vector<std::int32_t> class_offsets;
  };
  static constexpr std::uint32_t kNotReady = ~std::uint32_t{0};
  std::unique_ptr<Lists> lists_;
};

#endif

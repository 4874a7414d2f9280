// A neighborhood applied to one image size: the linear offsets of the
// neighbors, and the in-image neighbors of a current location.
#ifndef TAVNHOOD_NEIGHBORHOOD_PROCESSOR_H
#define TAVNHOOD_NEIGHBORHOOD_PROCESSOR_H

#include <cstddef>
#include <cstdint>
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
  NeighborhoodProcessor(const NeighborhoodProcessor&) = default;
  NeighborhoodProcessor& operator=(const NeighborhoodProcessor&) = default;
  NeighborhoodProcessor(NeighborhoodProcessor&&) = default;
  NeighborhoodProcessor& operator=(NeighborhoodProcessor&&) = default;
  virtual ~NeighborhoodProcessor();

  std::uint32_t getNumNeighbors() const { return num_neighbors_; }
  // Linear offsets from the center, modulo 2^32: adding one to an unsigned
  // 32-bit index of an element whose neighbor lies inside the image gives that
  // neighbor's index exactly.
  const std::int32_t* getNeighborOffsets() const { return linear_offsets_.data(); }

  // Makes `location` current and computes its in-image neighbors.
  void setLocation(std::uint32_t location);
  iterator begin() const { return lists_.current.data(); }
  iterator end() const { return begin() + lists_.num_current; }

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
    if (line_clear_ && clearAlongLine()) return {linear_offsets_.data(), num_neighbors_};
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
  // Builds the neighbor lists for the current location unless they exist.
  void prepareLists();

  // The image's dimensions of a size other than 1 (after padding the shorter
  // size vector with 1s), in order; below, dimension d means the d-th of
  // these, and a line is the run of locations along dimension 0 that share
  // all other subscripts.
  unsigned int num_dims_ = 0;
  std::uint32_t num_neighbors_ = 0;
  std::vector<std::uint32_t> image_size_;
  std::vector<std::int32_t> subscript_offsets_;  // num_neighbors_ rows of num_dims_ entries
  std::vector<std::int32_t> linear_offsets_;
  // How far the neighbors reach below and above a location, per dimension; a
  // location at least that far from every edge needs no clipping.
  std::vector<std::int64_t> reach_below_;
  std::vector<std::int64_t> reach_above_;
  std::vector<std::uint32_t> subscripts_;
  // The current line's distances from the edges of dimensions 1 and up
  // (capped at the reach), which decide which neighbors lie inside along them.
  std::vector<std::int64_t> line_key_;
  bool line_clear_ = true;
  // Along dimension 0, its size and the positions clear of both ends,
  // [clear_begin_, clear_end_), kept apart for the calls made at every run.
  std::uint32_t line_size_ = 1;
  std::int64_t clear_begin_ = 0;
  std::int64_t clear_end_ = 1;
  std::uint32_t location_ = 0;
  // How many line classes keep their clipped offsets (see Lists); none when
  // that would take too much memory.
  std::uint32_t num_classes_ = 0;
  // The neighbor lists, built when the processor first needs them: a
  // processor read for its offsets alone never does.
  struct Lists {
    bool ready = false;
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
  Lists lists_;
};

#endif

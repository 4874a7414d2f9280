// A neighborhood (structuring element) given as a logical mask: the subscript
// offsets of its true elements from the mask's center.
#ifndef TAVNHOOD_NEIGHBORHOOD_DESCRIPTION_H
#define TAVNHOOD_NEIGHBORHOOD_DESCRIPTION_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the center of the mask lies. kMiddle (0) puts it at index (n - 1) / 2,
// rounded down, in every dimension of size n: the middle of odd sizes, the
// lower of the two middle elements of even ones.
enum class CenterType : unsigned { kMiddle = 0 };

// Reads the caller's mask where it lies instead of keeping a list of its true
// elements, so that a mask far larger than the image costs memory only for
// the elements a processor keeps. The mask must outlive the description and
// its copies.
class NeighborhoodDescription {
 public:
  // mask: the product of sizes[0..num_dims) bytes, column-major; nonzero is a
  // neighbor. A mask with no dimensions has one element.
  NeighborhoodDescription(const unsigned char* mask, unsigned int num_dims,
                          const unsigned int* sizes, CenterType center);

  // Per mask dimension, the least and the greatest subscript offset over all
  // true elements; all 0 when there is none.
  std::vector<std::int32_t> getMinSubscriptOffsets() const { return min_offsets_; }
  std::vector<std::int32_t> getMaxSubscriptOffsets() const { return max_offsets_; }

  // The same neighborhood seen from the other side: every offset negated,
  // listed in the reflected mask's own column-major order. Location j is a neighbor of i in the
  // reflection exactly when i is a neighbor of j here, so a dilation can gather at each location
  // from the neighbors of the reflection instead of scattering.
  NeighborhoodDescription getReflection() const;

  unsigned int getNumDims() const { return num_dims_; }

  // The true elements whose subscript offset along every dimension d lies
  // within [-limits[d], limits[d]], in mask order. Costs the elements of the
  // part of the mask within the limits, not the whole mask.
  struct TrueElements {
    unsigned int num_dims = 0;
    std::size_t count = 0;
    std::vector<std::int32_t> offsets;  // count rows of num_dims entries
    std::int32_t at(std::size_t k, unsigned int d) const { return offsets[k * num_dims + d]; }
  };
  TrueElements getTrueElementsWithin(const std::uint32_t* limits) const;

 private:
  const unsigned char* mask_;
  unsigned int num_dims_;
  std::vector<std::uint32_t> sizes_;
  std::vector<std::int64_t> center_;
  bool reflected_ = false;
  std::vector<std::int32_t> min_offsets_;
  std::vector<std::int32_t> max_offsets_;
};

#endif

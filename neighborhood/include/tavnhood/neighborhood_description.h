// A neighborhood (structuring element) given as a logical mask, reduced to the
// subscript offsets of its true elements from the mask's center.
#ifndef TAVNHOOD_NEIGHBORHOOD_DESCRIPTION_H
#define TAVNHOOD_NEIGHBORHOOD_DESCRIPTION_H

#include <cstddef>
#include <cstdint>
#include <vector>

// Where the center of the mask lies. kMiddle (0) puts it at index (n - 1) / 2,
// rounded down, in every dimension of size n: the middle of odd sizes, the
// lower of the two middle elements of even ones.
enum class CenterType : unsigned { kMiddle = 0 };

class NeighborhoodDescription {
 public:
  // mask: the product of sizes[0..num_dims) bytes, column-major; nonzero is a
  // neighbor. A mask with no dimensions has one element.
  NeighborhoodDescription(const unsigned char* mask, unsigned int num_dims,
                          const unsigned int* sizes, CenterType center);

  // Per mask dimension, the least and the greatest subscript offset over all
  // true elements; all 0 when there is none.
  std::vector<std::int32_t> getMinSubscriptOffsets() const;
  std::vector<std::int32_t> getMaxSubscriptOffsets() const;

  // The same neighborhood seen from the other side: every offset negated,
  // listed in the reflected mask's own column-major order. Location j is a neighbor of i in the
  // reflection exactly when i is a neighbor of j here, so a dilation can gather at each location
  // from the neighbors of the reflection instead of scattering.
  NeighborhoodDescription getReflection() const;

  unsigned int getNumDims() const { return num_dims_; }
  std::size_t getNumTrueElements() const { return num_true_; }
  // Subscript offset of true element k (in mask order) along dimension d.
  std::int32_t getSubscriptOffset(std::size_t k, unsigned int d) const {
    return subscript_offsets_[k * num_dims_ + d];
  }

 private:
  NeighborhoodDescription() = default;

  unsigned int num_dims_ = 0;
  std::size_t num_true_ = 0;
  std::vector<std::int32_t> subscript_offsets_;  // num_true_ rows of num_dims_ entries
};

#endif

// Subscripts of a linear location, shared by the processors.
#ifndef TAVNHOOD_SRC_SUBSCRIPTS_H
#define TAVNHOOD_SRC_SUBSCRIPTS_H

#include <cstddef>
#include <cstdint>

namespace tavnhood_detail {

// First dimension fastest; the last dimension (and any after a size of 0)
// takes what remains, so a location past the end keeps its distance.
inline void subscripts_of(std::uint32_t location, const std::uint32_t* size, std::size_t num_dims,
                          std::uint32_t* subscripts) {
  std::uint32_t rest = location;
  for (std::size_t d = 0; d < num_dims; ++d) {
    const bool last = d + 1 == num_dims;
    subscripts[d] = last || size[d] == 0 ? rest : rest % size[d];
    rest = last || size[d] == 0 ? 0 : rest / size[d];
  }
}

}  // namespace tavnhood_detail

#endif

// std::memcpy for the short runs the kernels move per column (border rows,
// padded bands): two overlapping copies of a fixed size, which the compiler
// inlines. A library call per column cost more than the bytes it moved.
#ifndef TAVMORPHOP_KERNELS_SHORT_COPY_H
#define TAVMORPHOP_KERNELS_SHORT_COPY_H

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace tavmorphop {

// Copies n bytes; the ranges do not overlap.
inline void copy_short(unsigned char* to, const unsigned char* from, std::size_t n) {
  const auto twice = [&](auto size) {
    std::memcpy(to, from, size);
    std::memcpy(to + n - size, from + n - size, size);
  };
  if (n > 64) {
    std::memcpy(to, from, n);
  } else if (n > 32) {
    twice(std::integral_constant<std::size_t, 32>());
  } else if (n >= 16) {
    twice(std::integral_constant<std::size_t, 16>());
  } else if (n >= 8) {
    twice(std::integral_constant<std::size_t, 8>());
  } else if (n >= 4) {
    twice(std::integral_constant<std::size_t, 4>());
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

}  // namespace tavmorphop

#endif

// The cache geometry the kernels lay their working memory out for.
#ifndef TAVMORPHOP_KERNELS_SIMD_CACHE_LINES_H
#define TAVMORPHOP_KERNELS_SIMD_CACHE_LINES_H

#include <cstddef>

namespace tavmorphop {

// Bytes of a cache line on every processor the library targets.
inline constexpr std::size_t kCacheLineBytes = 64;

// `bytes` rounded up to whole cache lines.
constexpr std::size_t whole_lines(std::size_t bytes) {
  return (bytes + kCacheLineBytes - 1) / kCacheLineBytes * kCacheLineBytes;
}

}  // namespace tavmorphop

#endif

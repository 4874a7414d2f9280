// Sliding windows down byte columns, vectorized with the instruction set
// chosen at run time (the same dispatch as logical_reduce.h). One call
// computes a whole output column segment from a few terms, each the
// element-wise combination of some source columns followed by a window of
// consecutive rows, working through blocks that stay in L1: the
// intermediate columns of the window pyramid never reach memory.
#ifndef TAVMORPHOP_KERNELS_SIMD_LOGICAL_WINDOWS_H
#define TAVMORPHOP_KERNELS_SIMD_LOGICAL_WINDOWS_H

#include <cstddef>
#include <cstdint>

namespace tavmorphop::simd {

// term[i] = the greatest (any_true_windows) or least (all_true_windows) of
// sources[s][i + t] for s < count and t < length. Needs count >= 1 and
// length >= 1; reads sources[s][0, n + length - 1).
struct WindowTerm {
  const unsigned char* const* sources;
  std::uint32_t count;
  std::uint32_t length;
};

// For i in [0, n): out[i] = 1 when some term is nonzero at i (any), or
// every term is (all), else 0. Needs at least one term; `out` overlaps no
// source.
void any_true_windows(const WindowTerm* terms, std::size_t count, unsigned char* out,
                      std::size_t n);
void all_true_windows(const WindowTerm* terms, std::size_t count, unsigned char* out,
                      std::size_t n);

}  // namespace tavmorphop::simd

#endif

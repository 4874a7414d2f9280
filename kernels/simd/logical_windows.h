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
// length >= 1; reads sources[s][0, n + length - 1). With slack, every source
// is readable that many bytes further, whatever they hold: a pass may load
// ahead into them, and they never reach the output.
struct WindowTerm {
  const unsigned char* const* sources;
  std::uint32_t count;
  std::uint32_t length;
  std::size_t slack = 0;
};

// A window across several sources over a few rows, with single rows beside
// it, as the 5-by-5 ellipse reduces: its combination across stays in
// registers through one pass. For j < columns and i in [0, n), output byte
// i + j * out_stride is 1 when some (any) or every (all) byte of
// across[s][i + t + j * stride] for s < across_count and t < length and of
// singles[k][i + j * stride] for k < single_count is nonzero, else 0. Reads
// the across sources over n + length - 1 bytes and the singles over n per
// column; the output overlaps no source.
inline constexpr std::uint32_t kMaxShiftedSources = 8;
inline constexpr std::uint32_t kMaxShiftedLength = 5;
inline constexpr std::uint32_t kMaxShiftedSingles = 4;
struct ShiftedWindow {
  const unsigned char* const* across;
  std::uint32_t across_count;  // 2 .. kMaxShiftedSources
  std::uint32_t length;        // 1 .. kMaxShiftedLength
  const unsigned char* const* singles;
  std::uint32_t single_count;  // at most kMaxShiftedSingles
  std::size_t stride;          // between the columns of every source
};
void any_true_shifted_windows(const ShiftedWindow& window, unsigned char* out,
                              std::size_t out_stride, std::size_t n, std::size_t columns);
void all_true_shifted_windows(const ShiftedWindow& window, unsigned char* out,
                              std::size_t out_stride, std::size_t n, std::size_t columns);

// The window pyramid, the one implementation that the window passes here
// and the column windows of the interior build their windows from: level k
// holds at row i the combination of level 0 over rows i .. i + 2^k - 1,
// level 0 being the combination across of `count` sources. For each of
// `columns` columns j, builds level `top` (1 <= top, 2^top <= length) over
// the rows [0, n + length - 2^top) that a window of `length` rows over n
// outputs reads, into level + j * level_stride; source s of column j is
// sources[s] + j * source_stride, read over n + length - 1 rows. The levels
// below the top are built in place, in whole vectors: each column of levels
// may be written up to kPyramidPadding bytes past its n + length - 1 rows
// (bytes that hold nothing of the window). The levels overlap no source.
inline constexpr std::size_t kPyramidPadding = 64;
struct PyramidLevels {
  const unsigned char* const* sources;
  std::uint32_t count;
  std::size_t source_stride;
  std::uint32_t length;
  int top;
  std::size_t n;
  unsigned char* level;
  std::size_t level_stride;
  std::size_t columns;
};
void any_of_pyramid(const PyramidLevels& pyramid);
void all_of_pyramid(const PyramidLevels& pyramid);

// For i in [0, n): out[i] = 1 when some term is nonzero at i (any), or
// every term is (all), else 0. Needs at least one term; `out` overlaps no
// source. Terms that form a shifted window (the first one across, the
// others single rows) take its pass.
void any_true_windows(const WindowTerm* terms, std::size_t count, unsigned char* out,
                      std::size_t n);
void all_true_windows(const WindowTerm* terms, std::size_t count, unsigned char* out,
                      std::size_t n);

}  // namespace tavmorphop::simd

#endif

// Element-wise combination of shifted runs of logical bytes: the inner loop of
// the morphology kernels. Erosion over a run of locations whose neighbor lists
// differ only by the shift is an AND of the runs that start at the first
// location's neighbors; dilation gathered through the reflected neighborhood
// is an OR of them.
//
// One call covers `num_lines` lines of `line_size` locations, the first
// starting at index `first`, that are cut into the same segments: segment s
// holds the locations [begin, begin + length) of each line, and at each of
// them the `count` neighbors at the segment's offsets, computed modulo 2^32
// as the neighborhood services' linear offsets are (in any order, repeats
// allowed). With L = first + line * line_size + begin + t, for every line,
// segment and t in [0, length):
//   all_true_over_lines(): out[L - first] = 1 if in[L + offsets[k]] != 0 for every k, else 0;
//   any_true_over_lines(): out[L - first] = 1 if in[L + offsets[k]] != 0 for some k, else 0.
// With no offsets, all_true gives 1 and any_true gives 0.
// Assumptions: every in[L + offsets[k]] is readable (nothing else is read),
// segments are listed in increasing order of begin, and out overlaps none of
// the bytes read. Nothing but the segments' bytes of out is written.
//
// Three runs at consecutive offsets (a full column of a box mask, in mask
// order) cost two loads instead of three; any other run one load per vector.
//
// The instruction set is chosen at run time from those the processor supports
// (Highway's dynamic dispatch); every choice gives the same bytes.
#ifndef TAVMORPHOP_KERNELS_SIMD_LOGICAL_RUNS_H
#define TAVMORPHOP_KERNELS_SIMD_LOGICAL_RUNS_H

#include <cstddef>
#include <cstdint>

namespace tavmorphop::simd {

struct LineSegment {
  std::uint32_t begin;
  std::uint32_t length;
  const std::int32_t* offsets;
  std::uint32_t count;
};

using LinesCombiner = void (*)(const unsigned char* in, std::uint32_t first,
                               const LineSegment* segments, std::size_t num_segments,
                               std::uint32_t line_size, std::uint32_t num_lines,
                               unsigned char* out);

// The implementations for this processor. The choice is made by the first
// call of either (or again after Highway's test hook changed the targets);
// callers keep the pointer for their calls.
LinesCombiner all_true_over_lines();
LinesCombiner any_true_over_lines();

}  // namespace tavmorphop::simd

#endif

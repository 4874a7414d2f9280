// Element-wise combination of shifted runs of logical bytes: the inner loop of
// the morphology kernels. Erosion over a run of locations whose neighbor lists
// differ only by the shift is an AND of the runs that start at the first
// location's neighbors; dilation gathered through the reflected neighborhood
// is an OR of them.
//
// Contract, for both combiners: `count` runs of `length` bytes of `in`, run k
// starting at index first + offsets[k], computed modulo 2^32 as the
// neighborhood services' linear offsets are (offsets in any order, repeats
// allowed). For every t in [0, length):
//   all_true_over_runs(): out[t] = 1 if in[first + offsets[k] + t] != 0 for every k, else 0;
//   any_true_over_runs(): out[t] = 1 if in[first + offsets[k] + t] != 0 for some k, else 0.
// With no runs, all_true gives 1 and any_true gives 0 everywhere.
// Assumptions: the bytes of every run are readable (nothing outside them is
// read), and out[0, length) is writable and overlaps none of them. Each byte of
// out[0, length) is written once, nothing else is written.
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

using RunsCombiner = void (*)(const unsigned char* in, std::uint32_t first,
                              const std::int32_t* offsets, std::size_t count, std::size_t length,
                              unsigned char* out);

// The implementations for this processor. The choice is made by the first
// call of either (or again after Highway's test hook changed the targets);
// callers keep the pointer for their many short calls.
RunsCombiner all_true_over_runs();
RunsCombiner any_true_over_runs();

}  // namespace tavmorphop::simd

#endif

// Element-wise reductions of byte rows, vectorized with the best instruction
// set that the running machine offers (chosen at run time, on the first call).
// Every kernel of the library that combines whole rows or column segments of
// logical bytes goes through these, so that one dispatch serves all of them.
#ifndef TAVMORPHOP_KERNELS_SIMD_LOGICAL_REDUCE_H
#define TAVMORPHOP_KERNELS_SIMD_LOGICAL_REDUCE_H

#include <cstddef>

namespace tavmorphop::simd {

// For i in [0, n): out[i] = 1 when sources[s][i] is nonzero for some s
// (any_true) or for every s (all_true), else 0. With no source, any_true gives
// 0 and all_true 1. `out` may be one of the sources (the reduction is
// element-wise); it must not overlap a source otherwise.
void any_true(const unsigned char* const* sources, std::size_t count, unsigned char* out,
              std::size_t n);
void all_true(const unsigned char* const* sources, std::size_t count, unsigned char* out,
              std::size_t n);

// The same without the reduction to 0 and 1: out[i] is the greatest (any_of_bytes)
// or least (all_of_bytes) of the source bytes, which is nonzero exactly when
// any_true (all_true) would give 1. Needs at least one source.
void any_of_bytes(const unsigned char* const* sources, std::size_t count, unsigned char* out,
                  std::size_t n);
void all_of_bytes(const unsigned char* const* sources, std::size_t count, unsigned char* out,
                  std::size_t n);

// The same over a block of `columns` segments of n bytes with one list of
// sources, as for several image columns at once: segment j of source s starts
// at sources[s] + j * strides[s] and its output at out + j * out_stride
// (strides is not read for a single column). No output segment overlaps a
// source segment, except in a source that is the output itself (the same
// start and stride), which accumulates in place.
void any_true_columns(const unsigned char* const* sources, const std::size_t* strides,
                      std::size_t count, unsigned char* out, std::size_t out_stride, std::size_t n,
                      std::size_t columns);
void all_true_columns(const unsigned char* const* sources, const std::size_t* strides,
                      std::size_t count, unsigned char* out, std::size_t out_stride, std::size_t n,
                      std::size_t columns);
// The same bytes as any_true_columns and all_true_columns, for many sources
// read straight from an image: a pair of vectors whose combination is
// settled after a few sources (all false for all_true, all true for
// any_true) skips the loads of the rest. The skipped loads are lines a
// caller may count on this pass to bring into the cache for later ones, so
// passes over intermediate columns use the calls above.
void any_true_columns_settling(const unsigned char* const* sources, const std::size_t* strides,
                               std::size_t count, unsigned char* out, std::size_t out_stride,
                               std::size_t n, std::size_t columns);
void all_true_columns_settling(const unsigned char* const* sources, const std::size_t* strides,
                               std::size_t count, unsigned char* out, std::size_t out_stride,
                               std::size_t n, std::size_t columns);

void any_of_columns(const unsigned char* const* sources, const std::size_t* strides,
                    std::size_t count, unsigned char* out, std::size_t out_stride, std::size_t n,
                    std::size_t columns);
void all_of_columns(const unsigned char* const* sources, const std::size_t* strides,
                    std::size_t count, unsigned char* out, std::size_t out_stride, std::size_t n,
                    std::size_t columns);

// Name of the instruction set that the calls above run with, e.g. "AVX2".
const char* instruction_set();

}  // namespace tavmorphop::simd

#endif

// The two halves of the separable 3-by-3 block reduction over column
// segments of logical bytes: three vertically adjacent bytes of one column,
// then the same row of three such reduced columns. The instruction set is
// chosen at run time (Highway's dynamic dispatch); every choice gives the same
// bytes.
#ifndef TAVMORPHOP_KERNELS_SIMD_BLOCK_COLUMNS_H
#define TAVMORPHOP_KERNELS_SIMD_BLOCK_COLUMNS_H

#include <cstddef>

namespace tavmorphop::simd {

// For i in [0, n): dst[i] = the greatest (max_down3) or least (min_down3) of
// src[i - 1], src[i] and src[i + 1], so nonzero when any (all) of them is.
// Reads src[-1] to src[n]; dst must not overlap them. Bytes [prefetch,
// prefetch + n), about to be read, are asked for on the way (null: none).
void max_down3(const unsigned char* src, unsigned char* dst, std::size_t n,
               const unsigned char* prefetch);
void min_down3(const unsigned char* src, unsigned char* dst, std::size_t n,
               const unsigned char* prefetch);

// For i in [0, n): out[i] = 1 when a[i], b[i] or c[i] is nonzero (any_true3)
// or when all three are (all_true3), else 0. `out` overlaps none of them.
// With `stream`, the whole cache lines of out are written with non-temporal
// stores, the bytes at its ends through the cache: for outputs far larger
// than the caches, where fetching each line before overwriting it would only
// cost bandwidth. Those stores are visible to other threads after
// end_streaming() and a synchronisation.
void any_true3(const unsigned char* a, const unsigned char* b, const unsigned char* c,
               unsigned char* out, std::size_t n, bool stream);
void all_true3(const unsigned char* a, const unsigned char* b, const unsigned char* c,
               unsigned char* out, std::size_t n, bool stream);

// Waits until this thread's non-temporal stores are done.
void end_streaming();

}  // namespace tavmorphop::simd

#endif

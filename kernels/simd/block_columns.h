// The two halves of the separable 3-by-3 block reduction over column
// segments of logical bytes: three vertically adjacent bytes of one column,
// then the same row of three such reduced columns. The instruction set is
// chosen at run time (Highway's dynamic dispatch); every choice gives the same
// bytes.
#ifndef TAVMORPHOP_KERNELS_SIMD_BLOCK_COLUMNS_H
#define TAVMORPHOP_KERNELS_SIMD_BLOCK_COLUMNS_H

#include <cstddef>

namespace tavmorphop::simd {

// For i in [0, n): dst[i] = the greatest (any_down3) or least (all_down3) of
// src[i - 1], src[i] and src[i + 1], so nonzero when any (all) of them is.
// Reads src[-1] to src[n]; dst must not overlap them. Bytes [prefetch,
// prefetch + n), about to be read, are asked for on the way (null: none).
void any_down3(const unsigned char* src, unsigned char* dst, std::size_t n,
               const unsigned char* prefetch);
void all_down3(const unsigned char* src, unsigned char* dst, std::size_t n,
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

// The whole 3-by-3 block for `count` (1 to 3) neighboring output columns at
// once, `stride` bytes apart in both images, with the input rows outside
// [first, end) left out: for m < count and i in [0, n), out[m * stride + i] =
// 1 when any (any_true_block33) or all (all_true_block33) of the bytes
// in[k * stride + i + t] with k in [m, m + 3), t in [-1, 1] and i + t in
// [first, end) are nonzero, else 0 (all of none is 1). Each input column is
// reduced down once per vector for the output columns beside it: 3 (count +
// 2) loads per vector of rows instead of 9 count. Reads rows -1 to n of
// columns 0 to count + 1 at `in`, also those left out; `out` overlaps none
// of them.
void any_true_block33(const unsigned char* in, std::size_t stride, std::size_t count,
                      unsigned char* out, std::size_t n, std::ptrdiff_t first, std::ptrdiff_t end);
void all_true_block33(const unsigned char* in, std::size_t stride, std::size_t count,
                      unsigned char* out, std::size_t n, std::ptrdiff_t first, std::ptrdiff_t end);

// Waits until this thread's non-temporal stores are done.
void end_streaming();

}  // namespace tavmorphop::simd

#endif

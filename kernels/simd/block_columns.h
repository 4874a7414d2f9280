// The separable 3-by-3 block reduction over columns of logical bytes: three
// vertically adjacent bytes of each column, then the same row of three such
// reduced columns. The instruction set is chosen at run time (Highway's
// dynamic dispatch); every choice gives the same bytes.
#ifndef TAVMORPHOP_KERNELS_SIMD_BLOCK_COLUMNS_H
#define TAVMORPHOP_KERNELS_SIMD_BLOCK_COLUMNS_H

#include <cstddef>

namespace tavmorphop::simd {

// The whole 3-by-3 block for `count` (at least 1) neighboring output
// columns, `stride` bytes apart in both images, in one sweep down the rows:
// for m < count and i in [0, n), out[m * stride + i] = 1 when any
// (any_true_sweep33) or all (all_true_sweep33) of the bytes in[k * stride +
// i + t] with k in [m, m + 3), t in [-1, 1] and i + t in [first, end) are
// nonzero, else 0 (all of none is 1), where input column 0 (`in`) is the one
// left of the first output column, and input columns 0 and count + 1 take
// part only when `left` and `right` say so. At each vector of rows the sweep
// reduces every input column down once, in registers, and combines three of
// them across for each output column. Reads rows -1 to n of the input
// columns that take part, also those left out; `out` overlaps none of them.
// With `stream`, and a stride of whole cache lines, the whole lines of out
// are written with non-temporal stores, the rest through the cache: for
// outputs far larger than the caches, where fetching each line before
// overwriting it would only cost bandwidth. Those stores are visible to other
// threads after end_streaming() and a synchronisation. Each input column
// is asked for `ahead` bytes on from where it is read (0: never).
void any_true_sweep33(const unsigned char* in, std::size_t stride, std::size_t count,
                      unsigned char* out, std::size_t n, std::ptrdiff_t first, std::ptrdiff_t end,
                      bool left, bool right, bool stream, std::size_t ahead);
void all_true_sweep33(const unsigned char* in, std::size_t stride, std::size_t count,
                      unsigned char* out, std::size_t n, std::ptrdiff_t first, std::ptrdiff_t end,
                      bool left, bool right, bool stream, std::size_t ahead);

// Waits until this thread's non-temporal stores are done.
void end_streaming();

}  // namespace tavmorphop::simd

#endif

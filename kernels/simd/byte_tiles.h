// Tiles of 16 by 16 bytes moved between the columns of a column-major image
// and a block of rows, transposed in vector registers: the serial border pass
// works along the image's border rows, which the image keeps 16 bytes at a
// time in each of many columns.
//
// A tile covers 16 image columns, column j starting at image + j * column_stride,
// and bytes [0, 16) of each, or only bytes [0, 8) when hi <= 8; every byte it
// covers must be readable. Block row i holds the tile's row lo + i, at
// block + i * row_stride, one byte per column. Bytes [lo, hi) of the columns
// are moved, 0 <= lo < hi <= 16.
//
// The instruction set is chosen at run time from those the processor supports
// (Highway's dynamic dispatch); every choice gives the same bytes.
#ifndef TAVMORPHOP_KERNELS_SIMD_BYTE_TILES_H
#define TAVMORPHOP_KERNELS_SIMD_BYTE_TILES_H

#include <cstddef>
#include <cstdint>

namespace tavmorphop::simd {

inline constexpr std::uint32_t kTileBytes = 16;

// Block rows [0, hi - lo), bytes [0, 16) of each, become the tile's rows
// [lo, hi). Nothing else is written.
void load_tile(const unsigned char* image, std::size_t column_stride, std::uint32_t lo,
               std::uint32_t hi, unsigned char* block, std::size_t row_stride);

// Tile rows [lo, hi) become 1 where the block is nonzero (or, with or_into,
// where the block or the image byte is nonzero), else 0. The columns' other
// bytes are written back as they were; without or_into, a tile whose rows
// cover all it covers is written without being read.
void store_tile(const unsigned char* block, std::size_t row_stride, std::uint32_t lo,
                std::uint32_t hi, bool or_into, unsigned char* image, std::size_t column_stride);

}  // namespace tavmorphop::simd

#endif

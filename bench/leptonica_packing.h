// Our byte images to Leptonica's 1-bpp rows and back: the conversion a host
// with byte images pays to use Leptonica.
//
// A Leptonica row of `width` pixels is a run of 32-bit words, pixel 0 in the
// most significant bit of the first word; the bits past `width` in the last
// word are written as 0.
#ifndef TAVMORPHOP_BENCH_LEPTONICA_PACKING_H
#define TAVMORPHOP_BENCH_LEPTONICA_PACKING_H

#include <cstdint>

namespace bench {

// One bit per byte: set where the byte is not 0.
void pack_row(const unsigned char* bytes, std::uint32_t width, std::uint32_t* words);

// One byte per bit: 1 where the bit is set, 0 elsewhere.
void unpack_row(const std::uint32_t* words, std::uint32_t width, unsigned char* bytes);

}  // namespace bench

#endif

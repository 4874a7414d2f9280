// PNG files through libpng. Reading accepts every PNG: an element is true
// when any of its gray or color samples is nonzero, or its palette entry is
// not black (alpha and transparency are ignored).
#ifndef MORPHOP_PNG_FORMAT_H
#define MORPHOP_PNG_FORMAT_H

#include "image.h"

namespace morphop {

// Throws Error for anything libpng rejects, truncated files and data after
// the end chunk included.
Image decode_png(ByteView file, const ReadOptions& options = {});

// One bit per element, true as white.
Bytes encode_png(const Image& image);

// Eight-bit gray from `pixels`, row by row (used for the demo's panel).
Bytes encode_gray_png(const Bytes& pixels, std::uint32_t width, std::uint32_t height);

}  // namespace morphop

#endif

// TIFF files through libtiff. Reading takes 1-, 2-, 4-, 8- and 16-bit gray
// (min-is-black or min-is-white), RGB and palette images, striped or tiled,
// with samples interleaved or in planes of their own, classic or BigTIFF. A
// pixel is true when it is not black; alpha is ignored. Several full-size
// pages are the planes of a volume (rows, columns, pages); reduced-resolution
// pages (thumbnails, pyramid levels) are skipped.
#ifndef MORPHOP_TIFF_FORMAT_H
#define MORPHOP_TIFF_FORMAT_H

#include "image.h"

namespace morphop {

// Planes of this many pixels or more are written in tiles, and files whose
// samples take this many bytes or more as BigTIFF, whose offsets pass 4 GiB.
inline constexpr std::uint64_t kTiffTiledFromPixels = std::uint64_t{1} << 24;
inline constexpr std::uint64_t kTiffBigFromBytes = std::uint64_t{1} << 31;

struct TiffWriteOptions {
  bool eight_bit = false;  // 8-bit gray, true as 255, rather than 1 bit, true as white
  std::uint64_t tiled_from_pixels = kTiffTiledFromPixels;
  std::uint64_t bigtiff_from_bytes = kTiffBigFromBytes;
};

// Throws Error for anything libtiff rejects and for kinds of image above
// that it does not list.
Image decode_tiff(ByteView file, const ReadOptions& options = {});

// Deflate-compressed min-is-black gray, one page per plane.
Bytes encode_tiff(const Image& image, const TiffWriteOptions& options = {});

}  // namespace morphop

#endif

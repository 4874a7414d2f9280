// PBM (P1, P4) and PGM (P2, P5) files. PBM stores the logical value itself
// (1, black, is true); in PGM every nonzero sample is true. Several images of
// one size in a file, as Netpbm writes them, are the planes of a volume
// (rows, columns, planes).
#ifndef MORPHOP_PNM_FORMAT_H
#define MORPHOP_PNM_FORMAT_H

#include "image.h"

namespace morphop {

// Throw Error for anything but complete, well-formed images of that kind.
Image decode_pbm(ByteView file, const ReadOptions& options = {});
Image decode_pgm(ByteView file, const ReadOptions& options = {});

// P4 and P5 (maxval 255, true as 255), or P1 and P2 when the image's style
// asks for plain text; one image per plane.
Bytes encode_pbm(const Image& image);
Bytes encode_pgm(const Image& image);

}  // namespace morphop

#endif

// PBM (P1, P4) and PGM (P2, P5) files. PBM stores the logical value itself
// (1, black, is true); in PGM every nonzero sample is true.
#ifndef MORPHOP_PNM_FORMAT_H
#define MORPHOP_PNM_FORMAT_H

#include "image.h"

namespace morphop {

// Throw Error for anything but a complete, well-formed file of that kind.
Image decode_pbm(const Bytes& file);
Image decode_pgm(const Bytes& file);

// P4 and P5 (maxval 255, true as 255), or P1 and P2 when the image's style
// asks for plain text.
Bytes encode_pbm(const Image& image);
Bytes encode_pgm(const Image& image);

}  // namespace morphop

#endif

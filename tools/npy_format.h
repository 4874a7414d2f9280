// NumPy .npy files of uint8 or bool, any number of dimensions, in C or
// Fortran order. The shape maps to the library's sizes one to one, so an
// array a[r, c] of shape (R, C) is the image with R rows and C columns.
#ifndef MORPHOP_NPY_FORMAT_H
#define MORPHOP_NPY_FORMAT_H

#include "image.h"

namespace morphop {

// Throws Error for anything but a complete, well-formed file.
Image decode_npy(ByteView file, const ReadOptions& options = {});

// Writes the order and dtype the image's style names (C order, uint8 by default).
Bytes encode_npy(const Image& image);

}  // namespace morphop

#endif

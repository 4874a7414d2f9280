// The demo's built-in test picture.
#ifndef MORPHOP_DEMO_PICTURE_H
#define MORPHOP_DEMO_PICTURE_H

#include "image.h"

namespace morphop {

// 1024 by 1024: filled shapes, outlines, thin and close-set lines, text of
// several sizes and salt-and-pepper noise; the same on every platform.
Image demo_picture();

}  // namespace morphop

#endif

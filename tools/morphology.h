// The operations morphop offers and the library functions that compute them.
#ifndef MORPHOP_MORPHOLOGY_H
#define MORPHOP_MORPHOLOGY_H

#include <string>
#include <vector>

#include "image.h"
#include "structuring_element.h"

namespace morphop {

class Progress;

enum class Operation { kDilate, kErode, kOpen, kClose };
enum class Kernel { kAuto, kNd, kTwod, kOnes33 };

// Throw Error for names other than dilate|erode|open|close and auto|nd|twod|ones33.
Operation parse_operation(const std::string& name);
Kernel parse_kernel(const std::string& name);
const char* kernel_name(Kernel kernel);

// auto is ones33 for the 3-by-3 all-true element on a two-dimensional image,
// twod for other elements of at most two dimensions on such an image, nd
// otherwise. An explicit kernel that cannot apply throws Error.
Kernel choose_kernel(Kernel requested, const Sizes& image_size, const StructuringElement& se);

// `chosen` must come from choose_kernel. Dilate and erode repeat
// `iterations` (at least 1) times; open erodes that many times, then dilates
// as many times, close dilates then erodes, with the same element.
// `progress`, when not null, shows each library call as a step.
Bytes apply(Operation operation, Kernel chosen, const Image& image, const StructuringElement& se,
            int iterations = 1, Progress* progress = nullptr);

// Median wall time of `runs` runs of the library calls that apply makes,
// buffers allocated beforehand, in seconds.
double median_seconds(Operation operation, Kernel chosen, const Image& image,
                      const StructuringElement& se, int iterations, int runs);

}  // namespace morphop

#endif

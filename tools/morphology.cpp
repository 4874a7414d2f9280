/*
 * Runs dilations, erosions and their combinations through the library's functions. The kernel
 * selects a dilate and erode pair, steps_of expands the operation into a sequence of calls, and
 * run carries it out, feeding each result to the next call. apply and median_seconds share this
 * path: the first returns the result, the second repeats the sequence and keeps only the times.
 * The kernel should come from choose_kernel, since functions_of does not check that it fits the
 * image and element.
 */
#include "morphology.h"

#include <algorithm>
#include <chrono>

#include "error.h"
#include "progress.h"
#include "tavmorphop_binary_tbb.h"

namespace morphop {
namespace {

using LibraryFunction = tavmorphop_binary_tbb_function;

struct FunctionPair {
  LibraryFunction dilate;
  LibraryFunction erode;
};

FunctionPair functions_of(Kernel kernel) {
  switch (kernel) {
    case Kernel::kTwod:
      return {dilate_binary_twod_tbb, erode_binary_twod_tbb};
    case Kernel::kOnes33:
      return {dilate_binary_ones33_tbb, erode_binary_ones33_tbb};
    // Takes kNd, and also a kAuto that was never resolved; both get the general functions.
    default:
      return {dilate_binary_tbb, erode_binary_tbb};
  }
}

// The library takes sizes as doubles, which hold every 32-bit value exactly. `out` is passed as a
// bare pointer, so it must already have the size of the input.
void call(LibraryFunction function, const Bytes& in, const Sizes& in_size,
          const StructuringElement& se, Bytes& out) {
  const std::vector<double> in_dims(in_size.begin(), in_size.end());
  const std::vector<double> se_dims(se.size.begin(), se.size.end());
  function(in.data(), in_dims.data(), static_cast<double>(in_dims.size()), se.mask.data(),
           se_dims.data(), static_cast<double>(se_dims.size()), out.data());
}

// Serves only the progress text. A dilation added to functions_of has to be listed here too, or it
// is announced as eroding.
bool is_dilation(LibraryFunction function) {
  return function == dilate_binary_tbb || function == dilate_binary_twod_tbb ||
         function == dilate_binary_ones33_tbb;
}

// The library calls of an operation, in order, each on the previous result.
std::vector<LibraryFunction> steps_of(Operation operation, FunctionPair f, int iterations) {
  const auto repeat = [iterations](LibraryFunction function) {
    // `iterations` must not be negative, as the cast would make it an enormous length.
    return std::vector<LibraryFunction>(static_cast<std::size_t>(iterations), function);
  };
  // All repeats of the first half come before the second: closing with two iterations is dilate,
  // dilate, erode, erode, not an alternation.
  std::vector<LibraryFunction> steps = repeat(
      operation == Operation::kDilate || operation == Operation::kClose ? f.dilate : f.erode);
  if (operation == Operation::kOpen || operation == Operation::kClose) {
    const std::vector<LibraryFunction> second =
        repeat(operation == Operation::kOpen ? f.dilate : f.erode);
    steps.insert(steps.end(), second.begin(), second.end());
  }
  return steps;
}

// The library calls alone, alternating between `out` and `spare` (which may
// be empty for a single step); returns the buffer holding the result.
Bytes& run(const std::vector<LibraryFunction>& steps, const Image& image,
           const StructuringElement& se, Bytes& out, Bytes& spare, Progress* progress) {
  const Bytes* in = &image.data;
  Bytes* result = &out;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (progress != nullptr) {
      progress->step(std::string(is_dilation(steps[i]) ? "dilating" : "eroding") +
                     (steps.size() > 1 ? ", step " + std::to_string(i + 1) + " of " +
                                             std::to_string(steps.size())
                                       : ""));
    }
    // Even steps write `out` and odd ones `spare`, so no step writes the buffer it reads and the
    // caller's image stays untouched. Two steps end in `spare`, three in `out`.
    result = i % 2 == 0 ? &out : &spare;
    call(steps[i], *in, image.size, se, *result);
    in = result;
  }
  return *result;
}

}  // namespace

Operation parse_operation(const std::string& name) {
  if (name == "dilate") return Operation::kDilate;
  if (name == "erode") return Operation::kErode;
  if (name == "open") return Operation::kOpen;
  if (name == "close") return Operation::kClose;
  throw Error("unknown operation '" + name + "' (expected dilate, erode, open, close or demo)");
}

// Compares against kernel_name, so the accepted names and the printed ones cannot drift apart.
Kernel parse_kernel(const std::string& name) {
  for (Kernel k : {Kernel::kAuto, Kernel::kNd, Kernel::kTwod, Kernel::kOnes33})
    if (name == kernel_name(k)) return k;
  throw Error("unknown kernel '" + name + "' (expected auto, nd, twod or ones33)");
}

const char* kernel_name(Kernel kernel) {
  switch (kernel) {
    case Kernel::kAuto:
      return "auto";
    case Kernel::kNd:
      return "nd";
    case Kernel::kTwod:
      return "twod";
    case Kernel::kOnes33:
      return "ones33";
  }
  return "?";
}

Kernel choose_kernel(Kernel requested, const Sizes& image_size, const StructuringElement& se) {
  const bool image_2d = image_size.size() == 2;
  // The image needs exactly two sizes, so {5, 7, 1} does not count as two-dimensional here; the
  // element may have fewer than two.
  const bool twod_fits = image_2d && se.size.size() <= 2;
  const bool ones33_fits = image_2d && is_ones33(se);
  switch (requested) {
    case Kernel::kAuto:
      // Takes the most specialised kernel that fits and never throws: on a two-dimensional image
      // the 3-by-3 all-true element gets ones33 and a disk twod, while a three-dimensional image
      // gets nd.
      return ones33_fits ? Kernel::kOnes33 : twod_fits ? Kernel::kTwod : Kernel::kNd;
    // An explicit request is either honoured or refused, never replaced by another kernel.
    case Kernel::kTwod:
      if (!twod_fits) throw Error("--kernel twod needs a two-dimensional image and element");
      break;
    case Kernel::kOnes33:
      if (!ones33_fits)
        throw Error(
            "--kernel ones33 needs a two-dimensional image and the 3-by-3 all-true element");
      break;
    case Kernel::kNd:
      break;
  }
  return requested;
}

Bytes apply(Operation operation, Kernel chosen, const Image& image, const StructuringElement& se,
            int iterations, Progress* progress) {
  const std::vector<LibraryFunction> steps = steps_of(operation, functions_of(chosen), iterations);
  Bytes out(image.data.size());
  // A single step needs no second buffer, which saves the memory of one whole image.
  Bytes spare(steps.size() > 1 ? image.data.size() : 0);
  // run returns a reference to one of the two local buffers; std::move hands over its storage,
  // where a plain return would copy the image.
  return std::move(run(steps, image, se, out, spare, progress));
}

double median_seconds(Operation operation, Kernel chosen, const Image& image,
                      const StructuringElement& se, int iterations, int runs) {
  const std::vector<LibraryFunction> steps = steps_of(operation, functions_of(chosen), iterations);
  Bytes out(image.data.size());
  Bytes spare(steps.size() > 1 ? image.data.size() : 0);
  std::vector<double> seconds;
  // The buffers are allocated once before the loop and no progress is reported, so neither adds to
  // the measured time. The results are discarded.
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run(steps, image, se, out, spare, nullptr);
    const auto stop = std::chrono::steady_clock::now();
    seconds.push_back(std::chrono::duration<double>(stop - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  // `runs` must be at least 1. Five runs give index 2, the middle one; four also give index 2, the
  // slower of the two middle times.
  return seconds[seconds.size() / 2];
}

}  // namespace morphop

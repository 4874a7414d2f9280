/*
 * Connects morphop's operations to the library. A kernel selects a pair of library functions,
 * dilation and erosion, and run makes one or two calls with them: open and close pass the first
 * call's output through a second buffer to the other function. apply and median_seconds share run,
 * so the work timed is the work that produces the result. choose_kernel must come first, since
 * functions_of does not check that a kernel suits the image.
 */
#include "morphology.h"

#include <algorithm>
#include <chrono>

#include "error.h"
#include "tavmorphop_binary_tbb.h"

namespace morphop {
namespace {

using LibraryFunction = tavmorphop_binary_tbb_function;

struct FunctionPair {
  LibraryFunction dilate;
  LibraryFunction erode;
};

// kNd takes the default branch; so would kAuto, which choose_kernel replaces with a concrete
// kernel beforehand.
FunctionPair functions_of(Kernel kernel) {
  switch (kernel) {
    case Kernel::kTwod:
      return {dilate_binary_twod_tbb, erode_binary_twod_tbb};
    case Kernel::kOnes33:
      return {dilate_binary_ones33_tbb, erode_binary_ones33_tbb};
    default:
      return {dilate_binary_tbb, erode_binary_tbb};
  }
}

void call(LibraryFunction function, const Bytes& in, const Sizes& in_size,
          const StructuringElement& se, Bytes& out) {
  // The library takes dimensions and their counts as doubles, which hold every 32-bit size
  // exactly. The arrays go in as bare pointers, so these vectors must outlive the call and out
  // must already have the image's size.
  const std::vector<double> in_dims(in_size.begin(), in_size.end());
  const std::vector<double> se_dims(se.size.begin(), se.size.end());
  function(in.data(), in_dims.data(), static_cast<double>(in_dims.size()), se.mask.data(),
           se_dims.data(), static_cast<double>(se_dims.size()), out.data());
}

// The library calls alone: `between` receives the first step of open and close.
void run(Operation operation, FunctionPair f, const Image& image, const StructuringElement& se,
         Bytes& between, Bytes& out) {
  switch (operation) {
    case Operation::kDilate:
      return call(f.dilate, image.data, image.size, se, out);
    case Operation::kErode:
      return call(f.erode, image.data, image.size, se, out);
    case Operation::kOpen:
      call(f.erode, image.data, image.size, se, between);
      return call(f.dilate, between, image.size, se, out);
    case Operation::kClose:
      call(f.dilate, image.data, image.size, se, between);
      return call(f.erode, between, image.size, se, out);
  }
}

}  // namespace

// The message lists demo as well, because an unknown first word on the command line ends up here.
Operation parse_operation(const std::string& name) {
  if (name == "dilate") return Operation::kDilate;
  if (name == "erode") return Operation::kErode;
  if (name == "open") return Operation::kOpen;
  if (name == "close") return Operation::kClose;
  throw Error("unknown operation '" + name + "' (expected dilate, erode, open, close or demo)");
}

// Compares with kernel_name, so the accepted spellings and the printed ones cannot drift apart. A
// new kernel must be added to this list to be accepted.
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
  const bool twod_fits = image_2d && se.size.size() <= 2;
  const bool ones33_fits = image_2d && is_ones33(se);
  switch (requested) {
    case Kernel::kAuto:
      // Tries the narrowest fit first. A disk on a two-dimensional image gives twod; the 3-by-3
      // element on a three-dimensional image gives nd, because image_2d is false.
      return ones33_fits ? Kernel::kOnes33 : twod_fits ? Kernel::kTwod : Kernel::kNd;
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

Bytes apply(Operation operation, Kernel chosen, const Image& image, const StructuringElement& se) {
  Bytes between(image.data.size());
  Bytes out(image.data.size());
  run(operation, functions_of(chosen), image, se, between, out);
  return out;
}

double median_seconds(Operation operation, Kernel chosen, const Image& image,
                      const StructuringElement& se, int runs) {
  Bytes between(image.data.size());
  Bytes out(image.data.size());
  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run(operation, functions_of(chosen), image, se, between, out);
    const auto stop = std::chrono::steady_clock::now();
    seconds.push_back(std::chrono::duration<double>(stop - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  // For an even count this is the upper of the two middle values: four runs give the third
  // smallest. runs must be at least 1, or there is no element to return.
  return seconds[seconds.size() / 2];
}

}  // namespace morphop

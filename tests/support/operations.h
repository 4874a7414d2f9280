// The six exported functions with the reference each must agree with, for
// tests that run every export.
#ifndef TAVMORPHOP_TESTS_OPERATIONS_H
#define TAVMORPHOP_TESTS_OPERATIONS_H

#include "images.h"
#include "reference.h"
#include "tavmorphop_binary_tbb.h"

namespace testing_support {

enum class Family { kNd, kTwod, kOnes33 };

struct Operation {
  const char* name;
  ExportedFunction function;
  Bytes (*reference)(const Bytes&, const Sizes&, const Bytes&, const Sizes&);
  Family family;
};

inline constexpr Operation kOperations[] = {
    {"dilate_binary_tbb", dilate_binary_tbb, reference::dilate, Family::kNd},
    {"erode_binary_tbb", erode_binary_tbb, reference::erode, Family::kNd},
    {"dilate_binary_twod_tbb", dilate_binary_twod_tbb, reference::dilate, Family::kTwod},
    {"erode_binary_twod_tbb", erode_binary_twod_tbb, reference::erode, Family::kTwod},
    {"dilate_binary_ones33_tbb", dilate_binary_ones33_tbb, reference::dilate, Family::kOnes33},
    {"erode_binary_ones33_tbb", erode_binary_ones33_tbb, reference::erode, Family::kOnes33},
};

}  // namespace testing_support

#endif

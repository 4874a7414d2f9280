// The six exported functions with the reference each must agree with, for
// tests that run every export.
#ifndef TAVMORPHOP_TESTS_OPERATIONS_H
#define TAVMORPHOP_TESTS_OPERATIONS_H

#include <cstdint>
#include <vector>

#include "images.h"
#include "reference.h"
#include "tavmorphop_binary_tbb.h"

namespace testing_support {

enum class Family { kNd, kTwod, kOnes33 };

struct Operation {
  const char* name;
  ExportedFunction function;
  Bytes (*reference)(const Bytes&, const Sizes&, const Bytes&, const Sizes&);
  // The same at the given linear indices alone.
  Bytes (*reference_at)(const Bytes&, const Sizes&, const Bytes&, const Sizes&,
                        const std::vector<std::uint64_t>&);
  Family family;
};

inline constexpr Operation kOperations[] = {
    {"dilate_binary_tbb", dilate_binary_tbb, reference::dilate, reference::dilate_at, Family::kNd},
    {"erode_binary_tbb", erode_binary_tbb, reference::erode, reference::erode_at, Family::kNd},
    {"dilate_binary_twod_tbb", dilate_binary_twod_tbb, reference::dilate, reference::dilate_at,
     Family::kTwod},
    {"erode_binary_twod_tbb", erode_binary_twod_tbb, reference::erode, reference::erode_at,
     Family::kTwod},
    {"dilate_binary_ones33_tbb", dilate_binary_ones33_tbb, reference::dilate, reference::dilate_at,
     Family::kOnes33},
    {"erode_binary_ones33_tbb", erode_binary_ones33_tbb, reference::erode, reference::erode_at,
     Family::kOnes33},
};

}  // namespace testing_support

#endif

// A mask far larger than the image costs memory for the neighbors that can
// reach inside the image, not for the mask: every export, given an all-true
// mask of tens of millions of elements and a 10-by-10 image, raises the
// process's peak resident size by far less than one byte per mask element.
// The peak is the process's own, so this test has a binary of its own.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <random>
#include <string>

#include "images.h"
#include "reference.h"
#include "tavmorphop_binary_tbb.h"

namespace {

using testing_support::Bytes;
using testing_support::call;
using testing_support::ExportedFunction;
using testing_support::random_logical;
using testing_support::Sizes;

// The peak resident size so far, in bytes.
std::uint64_t peak_resident_bytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return std::uint64_t(usage.ru_maxrss) * 1024;
}

// What the calls may add to the peak: the library's own working memory for
// a 10-by-10 image, with room for the allocator's and the sanitizers' slack.
constexpr std::uint64_t kAllowedGrowth = std::uint64_t{16} << 20;

TEST(HugeMask, MemoryStaysWithTheImage) {
  const Sizes image = {10, 10};
  std::mt19937 rng(5);
  const Bytes in = random_logical(100, 0.7, rng);
  // All true, so that every element is a neighbor; on this image only those
  // within 9 rows and 9 columns of the center can reach inside it, the same
  // neighbors as the all-true mask of the sizes in `reaching`.
  const struct {
    const char* name;
    Sizes size;
    Sizes reaching;
  } kMasks[] = {
      {"1 by 60000000", {1, 60'000'000}, {1, 19}},
      {"7001 by 7001", {7001, 7001}, {19, 19}},
  };
  const struct {
    const char* name;
    ExportedFunction function;
    bool defined;  // the 3-by-3 pair's header leaves its result open for other masks
    Bytes (*reference)(const Bytes&, const Sizes&, const Bytes&, const Sizes&);
  } kExports[] = {
      {"dilate_binary_tbb", dilate_binary_tbb, true, reference::dilate},
      {"erode_binary_tbb", erode_binary_tbb, true, reference::erode},
      {"dilate_binary_twod_tbb", dilate_binary_twod_tbb, true, reference::dilate},
      {"erode_binary_twod_tbb", erode_binary_twod_tbb, true, reference::erode},
      {"dilate_binary_ones33_tbb", dilate_binary_ones33_tbb, false, nullptr},
      {"erode_binary_ones33_tbb", erode_binary_ones33_tbb, false, nullptr},
  };
  // What the library and the thread pool keep once started, before the
  // large masks exist.
  for (const auto& e : kExports) call(e.function, in, image, Bytes(9, 1), {3, 3});
  for (const auto& m : kMasks) {
    const Bytes mask(reference::element_count(m.size), 1);
    const Bytes reaching(reference::element_count(m.reaching), 1);
    const std::uint64_t before = peak_resident_bytes();
    for (const auto& e : kExports) {
      const Bytes out = call(e.function, in, image, mask, m.size);
      EXPECT_LT(peak_resident_bytes() - before, kAllowedGrowth)
          << e.name << " mask " << m.name << ": the peak grew by "
          << (peak_resident_bytes() - before) / 1024 << " KiB";
      if (e.defined) {
        EXPECT_EQ(out, e.reference(in, image, reaching, m.reaching)) << e.name << " " << m.name;
      }
    }
  }
}

}  // namespace

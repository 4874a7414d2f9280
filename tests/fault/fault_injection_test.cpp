// Allocation failures inside the six functions: the k-th allocation of a call
// fails, for every k until the call succeeds. Each failure must reach the
// caller as std::bad_alloc, release everything the call allocated, and leave
// out untouched while the size vectors are being built. A failure inside a
// parallel body must end the call before the border pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <string>

#include "failing_allocator.h"
#include "images.h"
#include "reference.h"
#include "tavmorphop_binary_tbb.h"

namespace {

using reference::Bytes;
using reference::Sizes;
using testing_support::ExportedFunction;

constexpr unsigned char kUnwritten = 0xAB;

struct Case {
  const char* name;
  ExportedFunction function;
  Bytes (*reference)(const Bytes&, const Sizes&, const Bytes&, const Sizes&);
  Sizes in_size;
  Sizes mask_size;
  double mask_density;  // 1 for ones33, which is defined for its own mask only
  // How many size vectors the call builds before anything else: their
  // allocations come first.
  std::uint64_t size_vectors;
};

const Sizes kPlane = {40, 40};  // an interior of 38 x 38 elements: several pieces
const Sizes k3x3 = {3, 3};
const Sizes k3x5 = {3, 5};
const Case kCases[] = {
    {"dilate_binary_tbb", dilate_binary_tbb, reference::dilate, {7, 6, 3}, {3, 3, 2}, 0.7, 2},
    {"erode_binary_tbb", erode_binary_tbb, reference::erode, {7, 6, 3}, {3, 3, 2}, 0.7, 2},
    {"dilate_binary_twod_tbb", dilate_binary_twod_tbb, reference::dilate, kPlane, k3x5, 0.7, 1},
    {"erode_binary_twod_tbb", erode_binary_twod_tbb, reference::erode, kPlane, k3x5, 0.7, 1},
    {"dilate_binary_ones33_tbb", dilate_binary_ones33_tbb, reference::dilate, kPlane, k3x3, 1.0, 1},
    {"erode_binary_ones33_tbb", erode_binary_ones33_tbb, reference::erode, kPlane, k3x3, 1.0, 1},
};

// One call with everything allocated beforehand, so that the only
// allocations in between are the library's.
class PreparedCall {
 public:
  PreparedCall(ExportedFunction function, const Bytes& in, const Sizes& in_size, const Bytes& mask,
               const Sizes& mask_size)
      : function_(function),
        in_(in),
        in_size_(in_size.begin(), in_size.end()),
        mask_(mask),
        mask_size_(mask_size.begin(), mask_size.end()),
        out_(in.size()) {}

  // Runs the call on an output filled with kUnwritten; true when it threw
  // std::bad_alloc. Any other exception fails the test.
  bool throws_bad_alloc() {
    std::fill(out_.begin(), out_.end(), kUnwritten);
    try {
      function_(in_.data(), in_size_.data(), static_cast<double>(in_size_.size()), mask_.data(),
                mask_size_.data(), static_cast<double>(mask_size_.size()), out_.data());
    } catch (const std::bad_alloc&) {
      return true;
    }
    return false;
  }

  const Bytes& out() const { return out_; }

 private:
  ExportedFunction function_;
  Bytes in_;
  std::vector<double> in_size_;
  Bytes mask_;
  std::vector<double> mask_size_;
  Bytes out_;
};

bool all_unwritten(const Bytes& out) {
  return std::all_of(out.begin(), out.end(), [](unsigned char b) { return b == kUnwritten; });
}

TEST(FaultInjection, EveryAllocationOfEveryFunctionFailsCleanly) {
  failing_allocator::start_counting();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(11);
    const Bytes in = testing_support::random_logical(reference::element_count(c.in_size), 0.6, rng);
    const Bytes mask =
        testing_support::random_logical(reference::element_count(c.mask_size), c.mask_density, rng);
    PreparedCall call(c.function, in, c.in_size, mask, c.mask_size);
    ASSERT_FALSE(call.throws_bad_alloc());  // also starts oneTBB's threads
    const Bytes expected = c.reference(in, c.in_size, mask, c.mask_size);

    std::uint64_t k = 1;
    for (;; ++k) {
      ASSERT_LT(k, 10000u) << "the call keeps allocating";
      const std::int64_t live_before = failing_allocator::live_allocations();
      failing_allocator::fail_allocation(k);
      const bool threw = call.throws_bad_alloc();
      failing_allocator::disarm();
      EXPECT_EQ(failing_allocator::live_allocations(), live_before)
          << "allocations left behind with allocation " << k << " failing";
      if (!failing_allocator::failure_injected()) {
        EXPECT_FALSE(threw);
        EXPECT_EQ(call.out(), expected) << "after " << k - 1 << " allocations";
        break;
      }
      EXPECT_TRUE(threw) << "allocation " << k << " failed and the call returned normally";
      if (k <= c.size_vectors) {
        EXPECT_TRUE(all_unwritten(call.out())) << "out written before the size vectors were built";
      }
      if (HasFailure()) return;
    }
    EXPECT_GT(k, c.size_vectors + 1) << "the call allocated less than expected";
  }
}

// The library's first allocation in a parallel body is the scratch of the
// piece's windows, which a 3-by-601 mask (not a rectangle: one corner is
// false) makes too large for the piece's buffer on the stack. Dilation of an
// image that is true only on its border ring stores nothing in the interior
// pass, so any 1 comes from the border pass; erosion of an all-true image
// writes the border ring only in the border pass.
TEST(FaultInjection, FailureInsideAParallelBodyEndsTheCallBeforeTheBorderPass) {
  failing_allocator::start_counting();
  const std::uint32_t rows = 200;
  const std::uint32_t cols = 700;
  const Sizes in_size = {rows, cols};
  const Sizes mask_size = {3, 601};
  Bytes mask(3 * 601, 1);
  mask[0] = 0;
  const auto on_ring = [&](std::uint32_t e) {
    const std::uint32_t r = e % rows;
    const std::uint32_t c = e / rows;
    return r == 0 || r == rows - 1 || c == 0 || c == cols - 1;
  };
  Bytes ring(rows * cols, 0);
  for (std::uint32_t e = 0; e < ring.size(); ++e) ring[e] = on_ring(e) ? 1 : 0;
  const struct {
    const char* name;
    ExportedFunction function;
    Bytes in;
  } kBodies[] = {
      {"dilate_binary_twod_tbb", dilate_binary_twod_tbb, ring},
      {"erode_binary_twod_tbb", erode_binary_twod_tbb, Bytes(rows * cols, 1)},
  };
  for (const auto& b : kBodies) {
    SCOPED_TRACE(b.name);
    PreparedCall call(b.function, b.in, in_size, mask, mask_size);
    ASSERT_FALSE(call.throws_bad_alloc());
    const std::int64_t live_before = failing_allocator::live_allocations();
    failing_allocator::fail_first_allocation_in_body();
    const bool threw = call.throws_bad_alloc();
    failing_allocator::disarm();
    ASSERT_TRUE(failing_allocator::failure_injected()) << "no body allocated";
    EXPECT_TRUE(threw);
    EXPECT_EQ(failing_allocator::live_allocations(), live_before);
    // With an interior the passes write every byte between them and the
    // output is not cleared first: a byte holds 0 or 1 from a finished piece
    // or is still unwritten. The border pass would have stored 1 on the ring.
    for (std::uint32_t e = 0; e < call.out().size(); ++e) {
      const unsigned char v = call.out()[e];
      ASSERT_TRUE(v <= 1 || v == kUnwritten) << "element " << e << " holds " << int{v};
      if (on_ring(e)) {
        ASSERT_NE(v, 1) << "the border pass ran: element " << e;
      }
    }
  }
}

// With the masks most calls use, the bodies of the two-dimensional functions
// allocate nothing: the windows and the engines' working memory were
// prepared before the loop. Both engines: the 3-by-3 block and
// the column windows of a 3-by-5 mask.
TEST(FaultInjection, TwodBodiesOfSmallMasksAllocateNothing) {
  failing_allocator::start_counting();
  const struct {
    const char* name;
    ExportedFunction function;
    Bytes (*reference)(const Bytes&, const Sizes&, const Bytes&, const Sizes&);
  } kFunctions[] = {
      {"dilate_binary_twod_tbb", dilate_binary_twod_tbb, reference::dilate},
      {"erode_binary_twod_tbb", erode_binary_twod_tbb, reference::erode},
  };
  for (const auto& f : kFunctions) {
    for (const Sizes& mask_size : {k3x3, k3x5}) {
      SCOPED_TRACE(testing::Message() << f.name << " mask " << mask_size[0] << "x" << mask_size[1]);
      std::mt19937 rng(5);
      const Bytes in = testing_support::random_logical(reference::element_count(kPlane), 0.8, rng);
      const Bytes mask =
          mask_size == k3x3 ? Bytes(9, 1) : testing_support::random_logical(15, 0.7, rng);
      PreparedCall call(f.function, in, kPlane, mask, mask_size);
      ASSERT_FALSE(call.throws_bad_alloc());  // also starts oneTBB's threads
      failing_allocator::fail_first_allocation_in_body();
      const bool threw = call.throws_bad_alloc();
      failing_allocator::disarm();
      EXPECT_FALSE(failing_allocator::failure_injected()) << "a body allocated";
      EXPECT_FALSE(threw);
      EXPECT_EQ(call.out(), f.reference(in, kPlane, mask, mask_size));
    }
  }
}

}  // namespace

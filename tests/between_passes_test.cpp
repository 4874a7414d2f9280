// The hook that the two-dimensional drivers call between their passes, by
// which the benchmark times the border pass: called once per call, when the
// interior pass has written the interior columns and the border pass has not
// yet written the border columns, and without changing the result.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "images.h"
#include "ones33_morphology.h"
#include "reference.h"
#include "twod_morphology.h"

namespace {

using testing_support::Bytes;
using testing_support::random_logical;
using testing_support::Sizes;

using ObservedDriver = void (*)(const unsigned char*, std::uint32_t, std::uint32_t,
                                const unsigned char*, const std::uint32_t*, std::uint32_t,
                                unsigned char*, const tavmorphop::BetweenPasses&);

struct Driver {
  const char* name;
  ObservedDriver driver;
  Bytes (*reference)(const Bytes&, const Sizes&, const Bytes&, const Sizes&);
  bool any_mask;  // else only the all-true 3-by-3 mask
};

const Driver kDrivers[] = {
    {"dilate_binary_ones33", tavmorphop::dilate_binary_ones33_with_hook, reference::dilate, false},
    {"erode_binary_ones33", tavmorphop::erode_binary_ones33_with_hook, reference::erode, false},
    {"dilate_binary_twod", tavmorphop::dilate_binary_twod_with_hook, reference::dilate, true},
    {"erode_binary_twod", tavmorphop::erode_binary_twod_with_hook, reference::erode, true}};

constexpr unsigned char kUnwritten = 0xAB;

// What the hook saw: how often it ran, and whether every byte of the border
// columns (those within reach of the left and right edges) was still
// unwritten then while the interior was written.
struct Sighting {
  const Bytes* out = nullptr;
  std::uint32_t rows = 0;
  std::uint32_t cols = 0;
  std::uint32_t row_reach = 0;  // border rows above and below
  std::uint32_t col_reach = 0;  // border columns left and right
  int calls = 0;
  bool border_unwritten = true;
  bool interior_written = true;
};

void look(void* context) {
  auto& seen = *static_cast<Sighting*>(context);
  ++seen.calls;
  for (std::uint32_t c = 0; c < seen.cols; ++c) {
    const bool border = c < seen.col_reach || c + seen.col_reach >= seen.cols;
    for (std::uint32_t r = 0; r < seen.rows; ++r) {
      const unsigned char byte = (*seen.out)[std::size_t{c} * seen.rows + r];
      if (border)
        seen.border_unwritten = seen.border_unwritten && byte == kUnwritten;
      else if (r >= seen.row_reach && r + seen.row_reach < seen.rows)
        seen.interior_written = seen.interior_written && byte <= 1;
    }
  }
}

TEST(BetweenPasses, CalledOnceBetweenTheInteriorAndTheBorderPass) {
  struct Case {
    Sizes image;
    Sizes mask;  // all true
  };
  const Case cases[] = {{{40, 37}, {3, 3}}, {{70, 9}, {5, 5}}, {{33, 64}, {7, 3}}};
  std::mt19937 rng(7);
  for (const Driver& d : kDrivers) {
    for (const Case& c : cases) {
      if (!d.any_mask && c.mask != Sizes{3, 3}) continue;
      const Bytes in = random_logical(std::uint64_t{c.image[0]} * c.image[1], 0.5, rng);
      const Bytes mask(std::size_t{c.mask[0]} * c.mask[1], 1);
      Bytes out(in.size(), kUnwritten);
      Sighting seen{&out, c.image[0], c.image[1], c.mask[0] / 2, c.mask[1] / 2};
      d.driver(in.data(), c.image[0], c.image[1], mask.data(), c.mask.data(), 2, out.data(),
               {look, &seen});
      const std::string what = std::string(d.name) + " image " + std::to_string(c.image[0]) + "x" +
                               std::to_string(c.image[1]) + " mask " + std::to_string(c.mask[0]) +
                               "x" + std::to_string(c.mask[1]);
      EXPECT_EQ(seen.calls, 1) << what;
      EXPECT_TRUE(seen.border_unwritten) << what;
      EXPECT_TRUE(seen.interior_written) << what;
      EXPECT_EQ(out, d.reference(in, c.image, mask, c.mask)) << what;
    }
  }
}

// An image too small for an interior is done by the serial pass alone; the
// hook still runs once, before it.
TEST(BetweenPasses, CalledOnceWithoutAnInterior) {
  std::mt19937 rng(11);
  const Sizes image = {2, 5};
  const Bytes in = random_logical(10, 0.5, rng);
  const Bytes mask(9, 1);
  const Sizes mask_size = {3, 3};
  for (const Driver& d : kDrivers) {
    Bytes out(in.size(), kUnwritten);
    int calls = 0;
    d.driver(in.data(), image[0], image[1], mask.data(), mask_size.data(), 2, out.data(),
             {[](void* count) { ++*static_cast<int*>(count); }, &calls});
    EXPECT_EQ(calls, 1) << d.name;
    EXPECT_EQ(out, d.reference(in, image, mask, mask_size)) << d.name;
  }
}

}  // namespace

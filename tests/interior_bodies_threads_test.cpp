// The interior bodies of the two-dimensional kernels, driven the way the
// parallel loop drives them, but with plain std::threads: the pair is split
// with its own splitting constructor, every piece runs on its own thread at
// the same time, and the threads are joined. ThreadSanitizer cannot see the
// synchronisation inside an uninstrumented oneTBB, but it sees this, so a
// racing store along a seam or a body writing outside its piece is reported.
// The result of the interior pass alone is compared with the reference.
// Every compiled instruction set runs in turn: ThreadSanitizer does not
// instrument accesses wider than 16 bytes, so the AVX2 path alone would hide
// a racing vector store from it, while the SSE4 and scalar paths show it.
#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cstdint>
#include <latch>
#include <random>
#include <thread>
#include <vector>

#include "images.h"
#include "interior_pass.h"
#include "ones33_morphology.h"
#include "reference.h"
#include "row_blocks.h"
#include "simd_targets.h"
#include "tavnhood/neighborhood_description.h"
#include "tavnhood/neighborhood_processor.h"
#include "twod_morphology.h"
#include "twod_plan.h"

namespace {

using reference::Bytes;
using reference::Sizes;
using tavmorphop::ByteSubregion;
using tavmorphop::InteriorRect;
using tavmorphop::SubregionPair;
using testing_support::random_logical;

constexpr std::uint32_t kRows = 60;
constexpr std::uint32_t kCols = 120;

// Splits the interior pair as the partitioner may, until no piece divides.
std::vector<SubregionPair> split_into_pieces(const Bytes& in, Bytes& out, const InteriorRect& r) {
  const auto subregion = [&](unsigned char* data) {
    return ByteSubregion(data, kRows, kCols, r.end_row - r.first_row, r.end_col - r.first_col,
                         r.first_row, r.first_col, tavmorphop::kGrainSize);
  };
  std::vector<SubregionPair> pieces = {
      SubregionPair(subregion(const_cast<unsigned char*>(in.data())), subregion(out.data()))};
  for (std::size_t p = 0; p < pieces.size();) {
    if (pieces[p].is_divisible()) {
      SubregionPair right(pieces[p], tbb::split());
      pieces.push_back(right);
    } else {
      ++p;
    }
  }
  return pieces;
}

// Runs body on every piece at once, one thread each, the calling thread
// among them.
template <typename Body>
void run_on_threads(const std::vector<SubregionPair>& pieces, const Body& body) {
  std::latch start(static_cast<std::ptrdiff_t>(pieces.size()));
  std::vector<std::thread> threads;
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    threads.emplace_back([&start, &body, piece = pieces[k]] {
      start.arrive_and_wait();
      body(piece);
    });
  }
  // The first piece on the calling thread, which built the body's
  // processor, and whose copies of a large mask's processor share its
  // offsets while the other threads copy them.
  start.arrive_and_wait();
  body(pieces.front());
  for (auto& t : threads) t.join();
}

bool inside(const InteriorRect& r, std::uint64_t e) {
  const std::uint64_t row = e % kRows;
  const std::uint64_t col = e / kRows;
  return row >= r.first_row && row < r.end_row && col >= r.first_col && col < r.end_col;
}

bool in_interior_columns(const InteriorRect& r, std::uint64_t e) {
  const std::uint64_t col = e / kRows;
  return col >= r.first_col && col < r.end_col;
}

// Rows that the bodies save for the border pass, from the interior columns;
// after each pass they must hold the input's rows.
struct SavedRows {
  explicit SavedRows(const InteriorRect& r)
      : interior(r), rows({{0, 3}, {kRows - 4, kRows}}, r.first_col, r.end_col) {}

  void expect_input(const Bytes& in) const {
    tavmorphop::RowBlocks blocks(rows);
    for (std::uint32_t c = interior.first_col; c < interior.end_col; ++c) {
      for (const std::uint32_t r : {0u, 1u, 2u, kRows - 4, kRows - 3, kRows - 2, kRows - 1})
        ASSERT_EQ(*blocks.at(r, c), in[std::size_t{c} * kRows + r]) << "row " << r << " col " << c;
    }
  }

  InteriorRect interior;
  tavmorphop::ColumnRows rows;
};

// The output of the interior pass alone on a zeroed output: in the interior's
// columns, every row, the dilation by the interior's true elements (the
// border columns are the border pass's); erosion at the interior's elements.
Bytes interior_pass_reference(bool dilation, const Bytes& in, const InteriorRect& r,
                              const Bytes& mask, const Sizes& mask_size) {
  const Sizes size = {kRows, kCols};
  if (dilation) {
    Bytes interior_only = in;
    for (std::size_t e = 0; e < in.size(); ++e)
      if (!inside(r, e)) interior_only[e] = 0;
    Bytes dilated = reference::dilate(interior_only, size, mask, mask_size);
    for (std::size_t e = 0; e < in.size(); ++e)
      if (!in_interior_columns(r, e)) dilated[e] = 0;
    return dilated;
  }
  Bytes eroded = reference::erode(in, size, mask, mask_size);
  for (std::size_t e = 0; e < in.size(); ++e)
    if (!inside(r, e)) eroded[e] = 0;
  return eroded;
}

// `saved` is the rows that `body` saves.
template <typename Body>
void expect_interior_pass(const char* name, const Body& body, const SavedRows& saved, bool dilation,
                          const InteriorRect& r, const Bytes& mask, const Sizes& mask_size) {
  testing_support::for_each_simd_target([&] {
    for (const double density : {0.5, 0.97}) {
      std::mt19937 rng(7);
      const Bytes in = random_logical(std::uint64_t{kRows} * kCols, density, rng);
      Bytes out(in.size(), 0);
      const std::vector<SubregionPair> pieces = split_into_pieces(in, out, r);
      ASSERT_GE(pieces.size(), 4u) << "too few seams to test";
      run_on_threads(pieces, body);
      EXPECT_EQ(out, interior_pass_reference(dilation, in, r, mask, mask_size))
          << name << " density " << density << " on " << pieces.size() << " pieces";
      saved.expect_input(in);
    }
  });
}

// A mask's processor for the test image.
struct MaskOnImage {
  MaskOnImage(const Bytes& mask, const Sizes& mask_size)
      : processor(NeighborhoodDescription(mask.data(), 2, mask_size.data(), CenterType::kMiddle),
                  kImageSize, 2) {}

  static constexpr std::uint32_t kImageSize[2] = {kRows, kCols};
  NeighborhoodProcessor processor;
};

TEST(InteriorBodiesOnThreads, Ones33) {
  const InteriorRect interior = {1, kRows - 1, 1, kCols - 1};
  const Bytes mask(9, 1);
  const Sizes mask_size = {3, 3};
  // Plain threads have no slot of an arena, so the bodies use no pool.
  tavmorphop::StripPools pools(kRows);
  SavedRows saved(interior);
  expect_interior_pass("DilateLogical33InteriorAlgo",
                       tavmorphop::DilateLogical33InteriorAlgo(kRows, &pools, &saved.rows), saved,
                       true, interior, mask, mask_size);
  expect_interior_pass("ErodeLogical33InteriorAlgo",
                       tavmorphop::ErodeLogical33InteriorAlgo(kRows, &pools, &saved.rows), saved,
                       false, interior, mask, mask_size);
}

// Every body copies one processor at the same time, which must leave it as
// it was. The mask reaches two rows up and down and one column left and
// right, with a false center. Each body runs with the plan the routine
// derives from the same processor, with one from another processor of the
// same mask (whose offsets it compares), and with plans it must notice are
// not for it and not use: one from other offsets, one for the other
// operation (whose runs are the reflected ones of this asymmetric mask).
TEST(InteriorBodiesOnThreads, Twod) {
  using tavmorphop::Combine;
  const Sizes mask_size = {5, 3};
  const Bytes mask = {1, 0, 1, 0, 0,  //
                      0, 1, 0, 1, 1,  //
                      0, 0, 1, 0, 1};
  const InteriorRect interior = {2, kRows - 2, 1, kCols - 1};
  const MaskOnImage on_image(mask, mask_size);
  const MaskOnImage same_mask(mask, mask_size);
  const MaskOnImage block33(Bytes(9, 1), {3, 3});
  const NeighborhoodProcessor& processor = on_image.processor;
  const auto plan = [&](const MaskOnImage& of, Combine combine) {
    return tavmorphop::TwodPlan(of.processor, kRows, kCols, interior, combine);
  };
  const struct {
    const char* name;
    tavmorphop::TwodPlan dilation;
    tavmorphop::TwodPlan erosion;
  } kPlans[] = {
      {"own plan", plan(on_image, Combine::kAny), plan(on_image, Combine::kAll)},
      {"plan of another processor of the mask", plan(same_mask, Combine::kAny),
       plan(same_mask, Combine::kAll)},
      {"plan of the 3-by-3 block", plan(block33, Combine::kAny), plan(block33, Combine::kAll)},
      {"plan of the other operation", plan(on_image, Combine::kAll), plan(on_image, Combine::kAny)},
  };
  for (const auto& c : kPlans) {
    SCOPED_TRACE(c.name);
    SavedRows saved(interior);
    expect_interior_pass("DilateLogicalTwodAlgo",
                         tavmorphop::DilateLogicalTwodAlgo(&processor, &c.dilation, &saved.rows),
                         saved, true, interior, mask, mask_size);
    expect_interior_pass("ErodeLogicalTwodAlgo",
                         tavmorphop::ErodeLogicalTwodAlgo(&processor, &c.erosion, &saved.rows),
                         saved, false, interior, mask, mask_size);
  }
}

// A mask of about a hundred neighbors: every body copies its processor at
// once, on the calling thread and on the others.
TEST(InteriorBodiesOnThreads, TwodLargeMask) {
  std::mt19937 rng(3);
  const Sizes mask_size = {11, 11};
  Bytes mask = random_logical(121, 0.85, rng);
  mask[60] = 1;
  const InteriorRect interior = {5, kRows - 5, 5, kCols - 5};
  const MaskOnImage on_image(mask, mask_size);
  ASSERT_GE(on_image.processor.getNumNeighbors(), 90u);
  for (const bool dilation : {true, false}) {
    const auto combine = dilation ? tavmorphop::Combine::kAny : tavmorphop::Combine::kAll;
    const tavmorphop::TwodPlan plan(on_image.processor, kRows, kCols, interior, combine);
    SavedRows saved(interior);
    if (dilation)
      expect_interior_pass(
          "DilateLogicalTwodAlgo",
          tavmorphop::DilateLogicalTwodAlgo(&on_image.processor, &plan, &saved.rows), saved, true,
          interior, mask, mask_size);
    else
      expect_interior_pass(
          "ErodeLogicalTwodAlgo",
          tavmorphop::ErodeLogicalTwodAlgo(&on_image.processor, &plan, &saved.rows), saved, false,
          interior, mask, mask_size);
  }
}

// The interior pass of `mask` on one thread, in pieces of 1 to 20 columns
// taken in order, reversed, shuffled, or in runs in order between jumps.
void expect_pieces_in_any_order(const Bytes& mask, const Sizes& mask_size,
                                const InteriorRect& interior) {
  using tavmorphop::Combine;
  const MaskOnImage neighborhood(mask, mask_size);
  std::mt19937 rng(11);
  const Bytes in = random_logical(std::uint64_t{kRows} * kCols, 0.5, rng);
  const auto subregion = [&](unsigned char* data, std::uint32_t first_col, std::uint32_t cols) {
    return ByteSubregion(data, kRows, kCols, interior.end_row - interior.first_row, cols,
                         interior.first_row, first_col, tavmorphop::kGrainSize);
  };
  tbb::task_arena one_slot(1);
  for (const bool dilation : {true, false}) {
    const Combine combine = dilation ? Combine::kAny : Combine::kAll;
    const Bytes expected = interior_pass_reference(dilation, in, interior, mask, mask_size);
    for (int trial = 0; trial < 40; ++trial) {
      // Pieces 1 to 20 columns wide, in order, reversed, or shuffled, with
      // runs of neighbors in order between jumps.
      std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;  // first column, width
      for (std::uint32_t c = interior.first_col; c < interior.end_col;) {
        const std::uint32_t width = std::min(
            std::uniform_int_distribution<std::uint32_t>(1, 20)(rng), interior.end_col - c);
        pieces.emplace_back(c, width);
        c += width;
      }
      if (trial % 4 == 1) std::reverse(pieces.begin(), pieces.end());
      if (trial % 4 == 2) std::shuffle(pieces.begin(), pieces.end(), rng);
      if (trial % 4 == 3) {
        for (std::size_t k = 0; k + 3 < pieces.size(); k += 4)
          std::rotate(pieces.begin() + static_cast<std::ptrdiff_t>(k),
                      pieces.begin() + static_cast<std::ptrdiff_t>(k + 2),
                      pieces.begin() + static_cast<std::ptrdiff_t>(k + 4));
      }
      Bytes out(in.size(), 0);
      one_slot.execute([&] {
        const tavmorphop::TwodPlan plan(neighborhood.processor, kRows, kCols, interior, combine);
        ASSERT_NE(plan.ahead_pools(), nullptr);
        for (const auto& [first_col, width] : pieces) {
          const SubregionPair piece(
              subregion(const_cast<unsigned char*>(in.data()), first_col, width),
              subregion(out.data(), first_col, width));
          if (dilation)
            tavmorphop::DilateLogicalTwodAlgo(&neighborhood.processor, &plan, nullptr)(piece);
          else
            tavmorphop::ErodeLogicalTwodAlgo(&neighborhood.processor, &plan, nullptr)(piece);
        }
      });
      ASSERT_EQ(out, expected) << (dilation ? "dilation" : "erosion") << " trial " << trial;
    }
  }
}

// One thread in an arena of one slot, where a body computes the columns on
// the right of a narrow piece ahead for the pieces that follow: whatever the
// order and widths of the pieces, a body takes up those columns only when
// they are the ones its piece starts with. Boxes take the columns ahead in
// whole blocks of their width: 15 or 14 of the 16 columns, or 16 when they
// are wider.
TEST(InteriorBodiesOnOneThread, PiecesInAnyOrder) {
  const Bytes rounded = {0, 1, 1, 1, 0,  //
                         1, 1, 1, 1, 1,  //
                         1, 1, 1, 1, 1,  //
                         1, 1, 0, 1, 1,  //
                         0, 1, 1, 1, 0};
  const struct {
    const char* name;
    Sizes size;
    Bytes mask;
  } kMasks[] = {
      {"rounded 5x5", {5, 5}, rounded},    {"5x5 box", {5, 5}, Bytes(25, 1)},
      {"3x7 box", {3, 7}, Bytes(21, 1)},   {"3x15 box", {3, 15}, Bytes(45, 1)},
      {"1x17 box", {1, 17}, Bytes(17, 1)},
  };
  for (const auto& m : kMasks) {
    SCOPED_TRACE(m.name);
    const auto reach = [](std::uint32_t n) { return (n - 1) / 2; };
    const InteriorRect interior = {reach(m.size[0]), kRows - (m.size[0] - 1 - reach(m.size[0])),
                                   reach(m.size[1]), kCols - (m.size[1] - 1 - reach(m.size[1]))};
    expect_pieces_in_any_order(m.mask, m.size, interior);
  }
}

}  // namespace

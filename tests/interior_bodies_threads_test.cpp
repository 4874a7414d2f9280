// The interior bodies of the two-dimensional kernels, driven the way the
// parallel loop drives them, but with plain std::threads: the pair is split
// with its own splitting constructor, every piece runs on its own thread at
// the same time, and the threads are joined. ThreadSanitizer cannot see the
// synchronisation inside an uninstrumented oneTBB, but it sees this, so a
// racing store along a seam or a body writing outside its piece is reported.
// Each thread runs its piece in a slot of its own of one task arena, as
// oneTBB's threads do, so that the per-slot pools are in use and two slots
// given one pool race where ThreadSanitizer sees it.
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

#include "border/row_blocks.h"
#include "images.h"
#include "interior/interior_pass.h"
#include "interior/twod_plan.h"
#include "ones33_morphology.h"
#include "reference.h"
#include "simd_targets.h"
#include "tavnhood/neighborhood_description.h"
#include "twod_morphology.h"

namespace {

using reference::Bytes;
using reference::Sizes;
using tavmorphop::ByteSubregion;
using tavmorphop::ImageRect;
using tavmorphop::SubregionPair;
using testing_support::random_logical;

constexpr std::uint32_t kRows = 60;
constexpr std::uint32_t kCols = 120;

// Splits the interior pair as the partitioner may, until no piece divides.
std::vector<SubregionPair> split_into_pieces(const Bytes& in, Bytes& out, const ImageRect& r) {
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

// More slots than any test splits its interior into.
constexpr int kSlots = 16;

// An arena whose slots are all kept for threads that enter it themselves, so
// that kSlots plain threads in it at once each hold a slot of their own. The
// pools that the bodies use are made in it, one per slot.
tbb::task_arena& slots_arena() {
  static tbb::task_arena arena(kSlots, kSlots);
  return arena;
}

template <typename F>
auto in_slots_arena(const F& f) {
  return slots_arena().execute(f);
}

// Runs body on every piece at once, one thread each, the calling thread
// among them, each in its own slot of slots_arena().
template <typename Body>
void run_on_threads(const std::vector<SubregionPair>& pieces, const Body& body) {
  ASSERT_LE(pieces.size(), std::size_t{kSlots});
  std::latch start(static_cast<std::ptrdiff_t>(pieces.size()));
  std::vector<int> slots(pieces.size(), -1);
  const auto run_piece = [&](std::size_t k) {
    in_slots_arena([&] {
      slots[k] = tbb::this_task_arena::current_thread_index();
      start.arrive_and_wait();
      body(pieces[k]);
    });
  };
  std::vector<std::thread> threads;
  for (std::size_t k = 1; k < pieces.size(); ++k) threads.emplace_back(run_piece, k);
  // The first piece on the calling thread, which built the pass.
  run_piece(0);
  for (auto& t : threads) t.join();
  std::sort(slots.begin(), slots.end());
  ASSERT_GE(slots.front(), 0) << "a thread ran outside the arena's slots";
  ASSERT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end())
      << "two threads shared a slot";
}

bool inside(const ImageRect& r, std::uint64_t e) {
  const std::uint64_t row = e % kRows;
  const std::uint64_t col = e / kRows;
  return row >= r.first_row && row < r.end_row && col >= r.first_col && col < r.end_col;
}

bool in_interior_columns(const ImageRect& r, std::uint64_t e) {
  const std::uint64_t col = e / kRows;
  return col >= r.first_col && col < r.end_col;
}

// Rows that the bodies save for the border pass, from the interior columns;
// after each pass they must hold the input's rows.
struct SavedRows {
  explicit SavedRows(const ImageRect& r)
      : interior(r), rows({{0, 3}, {kRows - 4, kRows}}, r.first_col, r.end_col) {}

  void expect_input(const Bytes& in) const {
    tavmorphop::RowBlocks blocks(rows);
    for (std::uint32_t c = interior.first_col; c < interior.end_col; ++c) {
      for (const std::uint32_t r : {0u, 1u, 2u, kRows - 4, kRows - 3, kRows - 2, kRows - 1})
        ASSERT_EQ(*blocks.at(r, c), in[std::size_t{c} * kRows + r]) << "row " << r << " col " << c;
    }
  }

  ImageRect interior;
  tavmorphop::ColumnRows rows;
};

// The output of the interior pass alone on a zeroed output: in the interior's
// columns, every row, the dilation by the interior's true elements (the
// border columns are the border pass's); erosion at the interior's elements.
Bytes interior_pass_reference(bool dilation, const Bytes& in, const ImageRect& r, const Bytes& mask,
                              const Sizes& mask_size) {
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

// `run_pass` runs one interior pass on the pieces it is given; `saved` is the
// rows that its bodies save.
template <typename RunPass>
void expect_interior_pass(const char* name, const RunPass& run_pass, const SavedRows& saved,
                          bool dilation, const ImageRect& r, const Bytes& mask,
                          const Sizes& mask_size) {
  testing_support::for_each_simd_target([&] {
    for (const double density : {0.5, 0.97}) {
      std::mt19937 rng(7);
      const Bytes in = random_logical(std::uint64_t{kRows} * kCols, density, rng);
      Bytes out(in.size(), 0);
      const std::vector<SubregionPair> pieces = split_into_pieces(in, out, r);
      ASSERT_GE(pieces.size(), 4u) << "too few seams to test";
      run_pass(pieces);
      EXPECT_EQ(out, interior_pass_reference(dilation, in, r, mask, mask_size))
          << name << " density " << density << " on " << pieces.size() << " pieces";
      saved.expect_input(in);
    }
  });
}

// A mask's description, for the test image's plans; the mask must outlive
// it.
struct MaskOnImage {
  MaskOnImage(const Bytes& mask, const Sizes& mask_size)
      : description(mask.data(), 2, mask_size.data(), CenterType::kMiddle) {}

  NeighborhoodDescription description;
};

// The bodies as the routines build them: the one place to adapt when the
// bodies' constructors change.
template <typename Body>
auto ones33_pass(tavmorphop::ColumnRows* saved) {
  return [saved](const std::vector<SubregionPair>& pieces) {
    run_on_threads(pieces, Body(kRows, saved));
  };
}

// The bodies get the plan the routine derives from `description` for
// `combine`, made in the arena as the routine makes it for each call.
template <typename Body>
auto twod_pass(const NeighborhoodDescription& description, tavmorphop::Combine combine,
               const ImageRect& interior, tavmorphop::ColumnRows* saved) {
  return [&description, combine, interior, saved](const std::vector<SubregionPair>& pieces) {
    const tavmorphop::TwodPlan plan = in_slots_arena(
        [&] { return tavmorphop::TwodPlan(description, kRows, kCols, interior, combine); });
    const tavmorphop::TwodPass pass{&plan, saved};
    run_on_threads(pieces, Body(&pass));
  };
}

TEST(InteriorBodiesOnThreads, Ones33) {
  const ImageRect interior = {1, kRows - 1, 1, kCols - 1};
  const Bytes mask(9, 1);
  const Sizes mask_size = {3, 3};
  SavedRows saved(interior);
  expect_interior_pass("DilateLogical33InteriorAlgo",
                       ones33_pass<tavmorphop::DilateLogical33InteriorAlgo>(&saved.rows), saved,
                       true, interior, mask, mask_size);
  expect_interior_pass("ErodeLogical33InteriorAlgo",
                       ones33_pass<tavmorphop::ErodeLogical33InteriorAlgo>(&saved.rows), saved,
                       false, interior, mask, mask_size);
}

// The 3-by-3 block through the arbitrary-neighborhood bodies, whose plan
// holds the block engine's pools.
TEST(InteriorBodiesOnThreads, TwodBlock33) {
  using tavmorphop::Combine;
  const Bytes mask(9, 1);
  const Sizes mask_size = {3, 3};
  const ImageRect interior = {1, kRows - 1, 1, kCols - 1};
  const MaskOnImage on_image(mask, mask_size);
  const NeighborhoodDescription& description = on_image.description;
  const tavmorphop::TwodPlan plan(description, kRows, kCols, interior, Combine::kAny);
  ASSERT_EQ(plan.engine(), tavmorphop::InteriorEngine::kBlock33);
  SavedRows saved(interior);
  expect_interior_pass("DilateLogicalTwodAlgo",
                       twod_pass<tavmorphop::DilateLogicalTwodAlgo>(description, Combine::kAny,
                                                                    interior, &saved.rows),
                       saved, true, interior, mask, mask_size);
  expect_interior_pass("ErodeLogicalTwodAlgo",
                       twod_pass<tavmorphop::ErodeLogicalTwodAlgo>(description, Combine::kAll,
                                                                   interior, &saved.rows),
                       saved, false, interior, mask, mask_size);
}

// The bodies of one pass, under both operations, for a mask that reaches two
// rows up and down and one column left and right, with a false center, and
// for one of about a hundred neighbors: every body reads the call's plan at
// the same time, on the calling thread and on the others.
TEST(InteriorBodiesOnThreads, Twod) {
  using tavmorphop::Combine;
  std::mt19937 rng(3);
  Bytes large = random_logical(121, 0.85, rng);
  large[60] = 1;
  const struct {
    const char* name;
    Sizes size;
    Bytes mask;
    ImageRect interior;
  } kMasks[] = {
      {"asymmetric 5x3",
       {5, 3},
       {1, 0, 1, 0, 0,  //
        0, 1, 0, 1, 1,  //
        0, 0, 1, 0, 1},
       {2, kRows - 2, 1, kCols - 1}},
      {"dense 11x11", {11, 11}, large, {5, kRows - 5, 5, kCols - 5}},
  };
  for (const auto& m : kMasks) {
    SCOPED_TRACE(m.name);
    const MaskOnImage on_image(m.mask, m.size);
    const NeighborhoodDescription& description = on_image.description;
    SavedRows saved(m.interior);
    expect_interior_pass("DilateLogicalTwodAlgo",
                         twod_pass<tavmorphop::DilateLogicalTwodAlgo>(description, Combine::kAny,
                                                                      m.interior, &saved.rows),
                         saved, true, m.interior, m.mask, m.size);
    expect_interior_pass("ErodeLogicalTwodAlgo",
                         twod_pass<tavmorphop::ErodeLogicalTwodAlgo>(description, Combine::kAll,
                                                                     m.interior, &saved.rows),
                         saved, false, m.interior, m.mask, m.size);
  }
}

// The interior pass of `mask` on one thread, in pieces of 1 to 20 columns
// taken in order, reversed, shuffled, or in runs in order between jumps.
void expect_pieces_in_any_order(const Bytes& mask, const Sizes& mask_size,
                                const ImageRect& interior) {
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
        const tavmorphop::TwodPlan plan(neighborhood.description, kRows, kCols, interior, combine);
        ASSERT_NE(plan.ahead_pools(), nullptr);
        const tavmorphop::TwodPass pass{&plan, nullptr};
        for (const auto& [first_col, width] : pieces) {
          const SubregionPair piece(
              subregion(const_cast<unsigned char*>(in.data()), first_col, width),
              subregion(out.data(), first_col, width));
          if (dilation)
            tavmorphop::DilateLogicalTwodAlgo{&pass}(piece);
          else
            tavmorphop::ErodeLogicalTwodAlgo{&pass}(piece);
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
    const ImageRect interior = {reach(m.size[0]), kRows - (m.size[0] - 1 - reach(m.size[0])),
                                reach(m.size[1]), kCols - (m.size[1] - 1 - reach(m.size[1]))};
    expect_pieces_in_any_order(m.mask, m.size, interior);
  }
}

}  // namespace

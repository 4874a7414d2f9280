// The border pass's line reductions against the definition, for runs along
// both dimensions of small images, at any start and length, with random
// masks (short and long runs of neighbors, single neighbors, none): a store
// sets exactly the positions that some true position of the line reaches
// through a neighbor inside the image, wherever in the target lines they
// land (also left or right of the run); a gather combines at each position
// exactly the neighbors inside the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "border/line_windows.h"
#include "reference.h"
#include "tavnhood/neighborhood_description.h"
#include "tavnhood/neighborhood_run_processor.h"

namespace {

using tavmorphop::Combine;
using tavmorphop::LineWindows;

// Neighbor k's offsets (row, column) as the processor's side gives them.
struct Offset {
  std::int32_t row;
  std::int32_t col;
};

// The image and the mask a test runs with. The image needs no pixels here: the tests fill just the
// lines that a run's neighbors can reach.
struct Case {
  std::uint32_t rows;
  std::uint32_t cols;
  std::vector<unsigned char> mask;  // column-major
  std::uint32_t mask_rows;
  std::uint32_t mask_cols;
};

// A run along dimension `along` (0: down a column, 1: along a row) of an
// image of rows x cols, through line `at` of the other dimension, from
// position `start`, `length` long.
struct LineRun {
  unsigned int along;
  std::uint32_t at;
  // start + length stays within the image's extent along the run; line_runs draws them that way.
  std::uint32_t start;
  std::uint32_t length;
};

// The reference lists the offsets of the mask's true elements. They are taken as they are for
// kNeighbors and negated for the reflected side, so (1, -2) becomes (-1, 2). A mask without true
// elements gives an empty list.
std::vector<Offset> offsets_of(const Case& c, NeighborhoodSide side) {
  const std::int64_t sign = side == NeighborhoodSide::kNeighbors ? 1 : -1;
  std::vector<Offset> offsets;
  for (const reference::Offsets& o : reference::true_offsets(c.mask, {c.mask_rows, c.mask_cols}, 2))
    offsets.push_back(
        {static_cast<std::int32_t>(sign * o[0]), static_cast<std::int32_t>(sign * o[1])});
  return offsets;
}

// The image's extent along and across a run's dimension, and an offset's
// components the same way.
std::uint32_t extent_along(const Case& c, const LineRun& run) {
  return run.along == 0 ? c.rows : c.cols;
}
std::uint32_t extent_across(const Case& c, const LineRun& run) {
  return run.along == 0 ? c.cols : c.rows;
}
std::int32_t along_of(const Offset& o, const LineRun& run) {
  return run.along == 0 ? o.row : o.col;
}
std::int32_t across_of(const Offset& o, const LineRun& run) {
  return run.along == 0 ? o.col : o.row;
}

// The smallest and largest offsets in the run's own directions. The across pair fixes how many
// lines a test holds, and the minimum is the base for indexing them.
struct Bounds {
  std::int32_t min_along;
  std::int32_t max_along;
  std::int32_t min_across;
  std::int32_t max_across;
};

Bounds bounds_of(const std::vector<Offset>& offsets, const LineRun& run) {
  // Starting from zero keeps the run's own line and position inside the bounds even if no neighbor
  // lies there. Offsets across of 2 and 3 give 0 to 3, hence four lines; an empty list gives one
  // line.
  Bounds b{0, 0, 0, 0};
  for (const Offset& o : offsets) {
    b.min_along = std::min(b.min_along, along_of(o, run));
    b.max_along = std::max(b.max_along, along_of(o, run));
    b.min_across = std::min(b.min_across, across_of(o, run));
    b.max_across = std::max(b.max_across, across_of(o, run));
  }
  return b;
}

// The linear index of the run's first position in column-major order. In a 6 x 7 image with at = 2
// and start = 3, a run down the column begins at 2 * 6 + 3 = 15, and a run along the row at 3 * 6
// + 2 = 20.
std::uint32_t run_location(const Case& c, const LineRun& run) {
  return run.along == 0 ? run.at * c.rows + run.start : run.start * c.rows + run.at;
}

// Six image sizes with 14 masks each, 84 cases. The generator is passed on by reference, so the
// seed in the test fixes the masks and whatever is drawn after them; an added draw changes the
// later cases.
std::vector<Case> cases(std::mt19937& rng) {
  std::vector<Case> all;
  const std::uint32_t kImages[][2] = {{1, 1}, {1, 9}, {8, 1}, {6, 7}, {9, 12}, {13, 5}};
  for (const auto& image : kImages) {
    for (std::uint32_t variant = 0; variant < 14; ++variant) {
      const auto side = [&] { return static_cast<std::uint32_t>(1 + rng() % 6); };
      Case c{image[0], image[1], {}, side(), side()};
      // The variants cycle through full, fairly dense and sparse masks. A sparse small mask can
      // come out with no true element, which is the case without neighbors.
      const double density = variant % 3 == 0 ? 1.0 : variant % 3 == 1 ? 0.6 : 0.3;
      std::bernoulli_distribution is_true(density);
      c.mask.resize(std::size_t{c.mask_rows} * c.mask_cols);
      for (auto& b : c.mask) b = is_true(rng) ? 1 : 0;
      all.push_back(c);
    }
  }
  return all;
}

std::vector<LineRun> line_runs(const Case& c, std::mt19937& rng) {
  std::vector<LineRun> runs;
  for (const unsigned int along : {0u, 1u}) {
    const std::uint32_t extent = along == 0 ? c.rows : c.cols;
    const std::uint32_t lines = along == 0 ? c.cols : c.rows;
    for (int k = 0; k < 6; ++k) {
      // The first run in a direction covers its whole line. Otherwise start is at most extent - 1,
      // so the modulus below is at least 1. With extent 7 and start 5 it is 2, and the length is 1
      // or 2, ending at 7 at the latest.
      const std::uint32_t start = k == 0 ? 0 : rng() % extent;
      const std::uint32_t length = k == 0 ? extent : 1 + rng() % (extent - start);
      runs.push_back({along, static_cast<std::uint32_t>(rng() % lines), start, length});
    }
  }
  return runs;
}

// Where neighbor o of run position p lies: its position along the image's
// line and its line across (from the lowest offset across), if inside.
struct Landing {
  // If false, `along` must not be used: a negative position has wrapped to a huge value in the
  // cast.
  bool inside;
  std::size_t along;
  std::size_t line;
};
Landing landing(const Case& c, const LineRun& run, const Bounds& b, std::uint32_t p,
                const Offset& o) {
  // Signed 64-bit sums let a position before the image come out negative. With start 2, p 1 and an
  // offset of -4 the result is -1, which the test below rejects.
  const std::int64_t along = std::int64_t{run.start} + p + along_of(o, run);
  const std::int64_t across = std::int64_t{run.at} + across_of(o, run);
  const bool inside =
      along >= 0 && along < extent_along(c, run) && across >= 0 && across < extent_across(c, run);
  return {inside, static_cast<std::size_t>(along),
          static_cast<std::size_t>(across_of(o, run) - b.min_across)};
}

// The center must be the one the reference's offsets are measured from, or both tests would
// compare shifted neighborhoods.
NeighborhoodDescription description_of(const Case& c) {
  const std::uint32_t mask_size[2] = {c.mask_rows, c.mask_cols};
  return NeighborhoodDescription(c.mask.data(), 2, mask_size, CenterType::kMiddle);
}

std::string describe(const Case& c, const LineRun& run) {
  return "image " + std::to_string(c.rows) + "x" + std::to_string(c.cols) + " mask " +
         std::to_string(c.mask_rows) + "x" + std::to_string(c.mask_cols) + " run along " +
         std::to_string(run.along) + " line " + std::to_string(run.at) + " from " +
         std::to_string(run.start) + " length " + std::to_string(run.length);
}

// Draws a source line, stores it through the windows into separate target lines, then builds the
// expected lines position by position from the offsets and compares the two.
TEST(LineWindows, StoreReachesWhatTheDefinitionReaches) {
  std::mt19937 rng(21);
  for (const Case& c : cases(rng)) {
    const NeighborhoodDescription description = description_of(c);
    const unsigned int image_size[2] = {c.rows, c.cols};
    NeighborhoodRunProcessor processor(description, image_size, 2, NeighborhoodSide::kNeighbors);
    const std::vector<Offset> offsets = offsets_of(c, NeighborhoodSide::kNeighbors);
    for (const LineRun& run : line_runs(c, rng)) {
      const Bounds b = bounds_of(offsets, run);
      const std::uint32_t extent = extent_along(c, run);
      // The windows need the reach along the run in advance, while the reach across is handled by
      // the lines handed over later. 1 - along is the other of the two dimensions.
      LineWindows windows(run.along, b.min_along, b.max_along, 1 - run.along, run.length);
      std::vector<unsigned char> source(run.length);
      // About a third of the positions are zero. The others take values from 1 to 255, so that a
      // reduction which counts just the value 1 as true would show up.
      for (auto& v : source) v = rng() % 3 == 0 ? 0 : static_cast<unsigned char>(1 + rng() % 255);
      std::copy(source.begin(), source.end(), windows.line());
      // One whole image line per offset across, a few of them left out.
      const auto spans = static_cast<std::size_t>(b.max_across - b.min_across) + 1;
      // The buffers have the image's full extent although the targets point at the run's start.
      // What lands left or right of the run is therefore still inside the buffer and gets
      // compared.
      std::vector<std::vector<unsigned char>> lines(spans, std::vector<unsigned char>(extent, 0));
      std::vector<unsigned char*> targets(spans, nullptr);
      std::vector<char> taken(spans, 0);
      for (std::size_t q = 0; q < spans; ++q) {
        const std::int64_t at = std::int64_t{run.at} + b.min_across + static_cast<std::int64_t>(q);
        // A line outside the image keeps its null target, and so does about one in five of those
        // inside. The store has to pass over both.
        if (at < 0 || at >= extent_across(c, run) || rng() % 5 == 0) continue;
        targets[q] = lines[q].data() + run.start;
        taken[q] = 1;
      }
      // One processor serves the runs of a case in turn, so it must be set to this run before the
      // store uses it.
      processor.setRun(run_location(c, run), run.length, run.along);
      // Lines are asked for by their signed offset across; subtracting the minimum turns it into
      // an index. With min_across -2, the run's own line at offset 0 is targets[2].
      const auto target_at = [&](std::int64_t q) {
        return targets[static_cast<std::size_t>(q - b.min_across)];
      };
      windows.store(processor, tavmorphop::LinesAcross<unsigned char>(target_at));

      std::vector<std::vector<unsigned char>> expected(spans,
                                                       std::vector<unsigned char>(extent, 0));
      for (std::uint32_t p = 0; p < run.length; ++p) {
        if (source[p] == 0) continue;
        for (const Offset& o : offsets) {
          const Landing at = landing(c, run, b, p, o);
          if (at.inside && taken[at.line]) expected[at.line][at.along] = 1;
        }
      }
      for (std::size_t q = 0; q < spans; ++q) {
        for (std::uint32_t x = 0; x < extent; ++x) {
          // Truth values are compared, so the store may write whatever nonzero byte it likes.
          // Whole lines are checked, which also catches bytes set where no neighbor lands.
          ASSERT_EQ(lines[q][x] != 0, expected[q][x] != 0)
              << describe(c, run) << ": target across " << b.min_across + std::int64_t(q)
              << " position " << x;
        }
      }
    }
  }
}

// The lines across the run hold random input and the gather reduces them into one accumulator. It
// runs with the mask's offsets and with the negated ones, under both ways of combining.
TEST(LineWindows, GatherCombinesTheNeighborsInside) {
  std::mt19937 rng(22);
  for (const Case& c : cases(rng)) {
    const NeighborhoodDescription description = description_of(c);
    const unsigned int image_size[2] = {c.rows, c.cols};
    for (const NeighborhoodSide side :
         {NeighborhoodSide::kNeighbors, NeighborhoodSide::kReflection}) {
      NeighborhoodRunProcessor processor(description, image_size, 2, side);
      const std::vector<Offset> offsets = offsets_of(c, side);
      for (const LineRun& run : line_runs(c, rng)) {
        const Bounds b = bounds_of(offsets, run);
        const std::uint32_t extent = extent_along(c, run);
        const auto spans = static_cast<std::size_t>(b.max_across - b.min_across) + 1;
        // The image lines across the run, whole; outside the image, none.
        std::vector<std::vector<unsigned char>> lines(spans, std::vector<unsigned char>(extent));
        std::vector<const unsigned char*> pointers(spans, nullptr);
        for (std::size_t q = 0; q < spans; ++q) {
          // Lines outside the image are filled as well, but their pointers stay null below, so
          // their values must not influence the result.
          for (auto& v : lines[q]) v = rng() % 4 == 0 ? 0 : static_cast<unsigned char>(rng() % 256);
          const std::int64_t at =
              std::int64_t{run.at} + b.min_across + static_cast<std::int64_t>(q);
          if (at >= 0 && at < extent_across(c, run)) pointers[q] = lines[q].data() + run.start;
        }
        processor.setRun(run_location(c, run), run.length, run.along);
        for (const Combine combine : {Combine::kAny, Combine::kAll}) {
          const bool any = combine == Combine::kAny;
          LineWindows windows(run.along, b.min_along, b.max_along, 1 - run.along, run.length);
          // The accumulator starts at the value that leaves the combination unchanged, 0 for any
          // and 1 for all. A position with no neighbor inside the image must keep it, as
          // `expected` does below.
          std::vector<unsigned char> acc(run.length, any ? 0 : 1);
          const auto line_at = [&](std::int64_t q) {
            return pointers[static_cast<std::size_t>(q - b.min_across)];
          };
          // The two bounds are the image's first position and the one past its last, counted from
          // the run's start. For start 5 and extent 12 they are -5 and 7, so the gather can leave
          // out neighbors beyond the ends.
          windows.gather(processor, tavmorphop::LinesAcross<const unsigned char>(line_at),
                         -std::int64_t{run.start}, std::int64_t{extent} - run.start, combine,
                         acc.data());
          for (std::uint32_t p = 0; p < run.length; ++p) {
            bool expected = !any;
            for (const Offset& o : offsets) {
              const Landing at = landing(c, run, b, p, o);
              if (!at.inside) continue;
              const bool value = lines[at.line][at.along] != 0;
              expected = any ? expected || value : expected && value;
            }
            ASSERT_EQ(acc[p] != 0, expected)
                << describe(c, run) << (any ? " any" : " all")
                << (side == NeighborhoodSide::kNeighbors ? "" : " reflected") << " position " << p;
          }
        }
      }
    }
  }
}

}  // namespace

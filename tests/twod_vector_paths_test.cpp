// The two-dimensional kernels' vector paths on every instruction set compiled
// in and runnable here, against the brute-force reference: column segments of
// every length around the vector widths (rows 1 to 70), segments that start at
// every alignment and end at the interior's edge, and masks of every size from
// 1 to 15, even sizes, a false center and no true element included.
#include <gtest/gtest.h>
#include <hwy/targets.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "images.h"
#include "interior/column_windows.h"
#include "interior/twod_plan.h"
#include "ones33_morphology.h"
#include "reference.h"
#include "simd/logical_reduce.h"
#include "simd_targets.h"
#include "twod_morphology.h"

namespace {

using testing_support::Bytes;
using testing_support::random_logical;
using testing_support::Sizes;

using Routine = void (*)(const unsigned char*, std::uint32_t, std::uint32_t, const unsigned char*,
                         const std::uint32_t*, std::uint32_t, unsigned char*);

struct Kernel {
  const char* name;
  Routine routine;
  Bytes (*reference)(const Bytes&, const Sizes&, const Bytes&, const Sizes&);
};

const Kernel kOnes33[] = {
    {"dilate_binary_ones33", tavmorphop::dilate_binary_ones33, reference::dilate},
    {"erode_binary_ones33", tavmorphop::erode_binary_ones33, reference::erode}};
const Kernel kTwod[] = {{"dilate_binary_twod", tavmorphop::dilate_binary_twod, reference::dilate},
                        {"erode_binary_twod", tavmorphop::erode_binary_twod, reference::erode}};

Bytes run(const Kernel& kernel, const Bytes& in, std::uint32_t rows, std::uint32_t cols,
          const Bytes& mask, const Sizes& mask_size) {
  Bytes out(in.size(), 0xAB);
  kernel.routine(in.data(), rows, cols, mask.data(), mask_size.data(),
                 static_cast<std::uint32_t>(mask_size.size()), out.data());
  return out;
}

// Compares the kernel with `expected` once per instruction set, with
// dispatch forced to it.
void expect_on_every_target(const Kernel& kernel, const Bytes& in, std::uint32_t rows,
                            std::uint32_t cols, const Bytes& mask, const Sizes& mask_size,
                            const Bytes& expected, const std::string& what) {
  testing_support::for_each_simd_target([&] {
    ASSERT_EQ(run(kernel, in, rows, cols, mask, mask_size), expected)
        << kernel.name << " on " << tavmorphop::simd::instruction_set() << ", image " << rows << "x"
        << cols << " mask " << mask_size[0] << "x" << mask_size[1] << " " << what;
  });
}

// (row, column) offsets of the mask's true elements from its center element
// ((h - 1) / 2, (w - 1) / 2), in column order.
std::vector<tavmorphop::SubscriptOffset> centered_offsets(const Bytes& mask,
                                                          const Sizes& mask_size) {
  std::vector<tavmorphop::SubscriptOffset> offsets;
  for (std::uint32_t c = 0; c < mask_size[1]; ++c)
    for (std::uint32_t r = 0; r < mask_size[0]; ++r)
      if (mask[r + c * mask_size[0]] != 0)
        offsets.push_back({static_cast<std::int32_t>(r - (mask_size[0] - 1) / 2),
                           static_cast<std::int32_t>(c - (mask_size[1] - 1) / 2)});
  return offsets;
}

// 3-by-3: every row count from 1 to 140, so that interior segments of 0 to
// 138 rows meet every vector width (two vectors of 64 bytes, the widest step)
// and tail, and columns start at every alignment.
TEST(TwodVectorPaths, Block33OnEveryRowCount) {
  const Bytes mask(9, 1);
  const Sizes mask_size = {3, 3};
  for (std::uint32_t rows = 1; rows <= 140; ++rows) {
    for (const std::uint32_t cols : {1u, 2u, 3u, 4u, 7u, 33u}) {
      for (const double density : {0.5, 0.93}) {
        std::mt19937 rng(rows * 100 + cols);
        const Bytes in = random_logical(rows * cols, density, rng);
        const Sizes in_size = {rows, cols};
        for (const auto* kernels : {kOnes33, kTwod}) {
          for (int k = 0; k < 2; ++k) {
            const Kernel& kernel = kernels[k];
            expect_on_every_target(kernel, in, rows, cols, mask, mask_size,
                                   kernel.reference(in, in_size, mask, mask_size),
                                   "density " + std::to_string(density));
          }
        }
      }
    }
  }
}

// Images large enough that the 3-by-3 engine writes its output with
// non-temporal stores. Those need a row count of whole cache lines, so that
// every column starts at the same alignment; the image's own alignment then
// sets where the streamed lines of a column start. An odd row count makes the
// columns start at every alignment, on the cached path.
TEST(TwodVectorPaths, Block33StreamedOutput) {
  const Bytes mask(9, 1);
  const Sizes mask_size = {3, 3};
  const std::uint32_t cols = 2050;
  for (const std::uint32_t rows : {4099u, 4160u}) {  // 8.4 and 8.5 MB
    const Sizes in_size = {rows, cols};
    // Sparse for dilation, dense for erosion, so that either output is about
    // half true.
    const double densities[2] = {0.1, 0.93};
    for (int k = 0; k < 2; ++k) {
      std::mt19937 rng(static_cast<unsigned>(k + 1));
      const Bytes in = random_logical(std::uint64_t{rows} * cols, densities[k], rng);
      const Bytes expected = kOnes33[k].reference(in, in_size, mask, mask_size);
      for (const auto* kernels : {kOnes33, kTwod})
        expect_on_every_target(
            kernels[k], in, rows, cols, mask, mask_size, expected,
            "rows " + std::to_string(rows) + ", density " + std::to_string(densities[k]));
    }
  }
}

// The radius-5 disk, and the 5-by-5 ellipse (rows 1 to 3 full, rows 0 and 4
// only their middle element), whose engine paths differ: the disk's windows
// come from pyramids, the ellipse's from one pass that shifts in registers.
Bytes disk_mask() {
  Bytes disk(11 * 11);
  for (int c = -5; c <= 5; ++c)
    for (int r = -5; r <= 5; ++r) disk[(r + 5) + (c + 5) * 11] = r * r + c * c <= 25;
  return disk;
}

Bytes ellipse_mask() {
  Bytes ellipse(25, 1);
  for (const int c : {0, 1, 3, 4}) ellipse[0 + c * 5] = ellipse[4 + c * 5] = 0;
  return ellipse;
}

// Masks of every height and width from 1 to 15 (squares, even and thin
// shapes), each all true, random, random with a false center, with a single
// true element off the center, and with none; on images just smaller than,
// as large as and larger than the mask.
TEST(TwodVectorPaths, MasksOfEverySize) {
  std::vector<Sizes> sizes;
  for (std::uint32_t n = 1; n <= 15; ++n) sizes.push_back({n, n});
  for (const Sizes& s :
       std::vector<Sizes>{{1, 15}, {15, 1}, {2, 6}, {6, 2}, {4, 9}, {14, 3}, {3, 14}, {8, 5}})
    sizes.push_back(s);
  std::mt19937 rng(21);
  for (const Sizes& mask_size : sizes) {
    const std::uint32_t h = mask_size[0], w = mask_size[1];
    const std::uint32_t count = h * w;
    const std::uint32_t center = (h - 1) / 2 + (w - 1) / 2 * h;
    std::vector<std::pair<std::string, Bytes>> masks = {{"all true", Bytes(count, 1)},
                                                        {"random", random_logical(count, 0.6, rng)},
                                                        {"none true", Bytes(count, 0)}};
    Bytes no_center = random_logical(count, 0.7, rng);
    no_center[center] = 0;
    masks.push_back({"false center", no_center});
    Bytes single(count, 0);
    single[count - 1] = 1;
    masks.push_back({"single corner", single});
    for (const auto& [name, mask] : masks) {
      for (const std::uint32_t rows : {h > 1 ? h - 1 : 1, h + 1, 2 * h + 37}) {
        for (const std::uint32_t cols : {w > 1 ? w - 1 : 1, w + 2, 2 * w + 5}) {
          const Bytes in = random_logical(rows * cols, name == "all true" ? 0.9 : 0.5, rng);
          const Sizes in_size = {rows, cols};
          for (const Kernel& kernel : kTwod)
            expect_on_every_target(kernel, in, rows, cols, mask, mask_size,
                                   kernel.reference(in, in_size, mask, mask_size), name);
        }
      }
    }
  }
}

// Columns taller than one strip of the window engine's rings or of its
// rectangle path, for a box, a disk, the ellipse and a mask of scattered
// runs, on every instruction set.
TEST(TwodVectorPaths, ColumnsOfSeveralStrips) {
  const std::uint32_t rows = 8011, cols = 19;
  std::mt19937 rng(33);
  const std::vector<std::pair<Sizes, Bytes>> masks = {{{15, 15}, Bytes(225, 1)},
                                                      {{11, 11}, disk_mask()},
                                                      {{5, 5}, ellipse_mask()},
                                                      {{5, 7}, random_logical(35, 0.5, rng)}};
  for (const auto& [mask_size, mask] : masks) {
    for (const double density : {0.01, 0.995}) {
      const Bytes in = random_logical(rows * cols, density, rng);
      const Sizes in_size = {rows, cols};
      for (const Kernel& kernel : kTwod)
        expect_on_every_target(kernel, in, rows, cols, mask, mask_size,
                               kernel.reference(in, in_size, mask, mask_size),
                               "density " + std::to_string(density));
    }
  }
}

// The window engine on one piece as wide as the image, as a single-threaded
// caller would see it: several blocks and strips of the rectangle path and
// of the rings. A dilation whose source is the whole image is the
// definition's; an erosion's interior is too.
TEST(TwodVectorPaths, WindowEngineOnWholeImages) {
  const std::uint32_t rows = 4013, cols = 33;
  const std::vector<std::pair<Sizes, Bytes>> masks = {
      {{15, 15}, Bytes(225, 1)}, {{11, 11}, disk_mask()}, {{5, 5}, ellipse_mask()}};
  std::mt19937 rng(34);
  for (const auto& [mask_size, mask] : masks) {
    std::vector<tavmorphop::SubscriptOffset> offsets = centered_offsets(mask, mask_size);
    const std::uint32_t half_rows = mask_size[0] / 2, half_cols = mask_size[1] / 2;
    for (const double density : {0.01, 0.995}) {
      const Bytes in = random_logical(rows * cols, density, rng);
      const Sizes in_size = {rows, cols};
      const Bytes dilated = reference::dilate(in, in_size, mask, mask_size);
      const Bytes eroded = reference::erode(in, in_size, mask, mask_size);
      testing_support::for_each_simd_target([&] {
        std::pmr::monotonic_buffer_resource memory;
        std::pmr::vector<tavmorphop::ColumnRun> runs = tavmorphop::column_runs(offsets, &memory);
        Bytes out(in.size(), 0xAB);
        const tavmorphop::ImageRect image{0, rows, 0, cols};
        const tavmorphop::ImageRect interior{half_rows, rows - half_rows, half_cols,
                                             cols - half_cols};
        tavmorphop::ChosenEngine(runs, tavmorphop::Combine::kAll, in.size())
            .reduce({in.data(), out.data(), rows, interior, image}, &memory);
        for (std::uint32_t c = interior.first_col; c < interior.end_col; ++c)
          for (std::uint32_t r = interior.first_row; r < interior.end_row; ++r)
            ASSERT_EQ(out[r + c * rows], eroded[r + c * rows])
                << "erosion at " << r << ", " << c << " density " << density;
        tavmorphop::reflect(runs);
        tavmorphop::ChosenEngine(runs, tavmorphop::Combine::kAny, in.size())
            .reduce({in.data(), out.data(), rows, image, image}, &memory);
        ASSERT_EQ(out, dilated) << "dilation, density " << density;
      });
    }
  }
}

// Pieces of one, two and three columns across the whole interior, as the
// partitioner cuts a wide image for one thread, on columns of 4096 rows:
// they all start in the same cache set, so that the boxes' columns are
// combined in several passes. Boxes as wide as one such pass takes, one
// column wider, and the 15-by-15 square.
TEST(TwodVectorPaths, NarrowPiecesOnColumnsSharingCacheSets) {
  const std::uint32_t rows = 4096, cols = 22;
  const Sizes kBoxes[] = {{3, 8}, {5, 9}, {15, 15}};
  std::mt19937 rng(36);
  for (const Sizes& box : kBoxes) {
    const Bytes mask(std::size_t{box[0]} * box[1], 1);
    std::vector<tavmorphop::SubscriptOffset> offsets = centered_offsets(mask, box);
    const tavmorphop::ImageRect image{0, rows, 0, cols};
    const tavmorphop::ImageRect interior{(box[0] - 1) / 2, rows - box[0] / 2, (box[1] - 1) / 2,
                                         cols - box[1] / 2};
    for (const double density : {0.01, 0.995}) {
      const Bytes in = random_logical(rows * cols, density, rng);
      const Bytes dilated = reference::dilate(in, {rows, cols}, mask, box);
      const Bytes eroded = reference::erode(in, {rows, cols}, mask, box);
      testing_support::for_each_simd_target([&] {
        std::pmr::monotonic_buffer_resource memory;
        std::pmr::vector<tavmorphop::ColumnRun> runs = tavmorphop::column_runs(offsets, &memory);
        std::pmr::vector<tavmorphop::ColumnRun> reflected = runs;
        tavmorphop::reflect(reflected);
        const tavmorphop::ChosenEngine erosion(runs, tavmorphop::Combine::kAll, in.size());
        const tavmorphop::ChosenEngine dilation(reflected, tavmorphop::Combine::kAny, in.size());
        for (const std::uint32_t width : {1u, 2u, 3u}) {
          Bytes eroded_out(in.size(), 0xAB), dilated_out(in.size(), 0xAB);
          for (std::uint32_t c0 = interior.first_col; c0 < interior.end_col; c0 += width) {
            const std::uint32_t c1 = std::min(c0 + width, interior.end_col);
            erosion.reduce({in.data(),
                            eroded_out.data(),
                            rows,
                            {interior.first_row, interior.end_row, c0, c1},
                            image},
                           &memory);
            dilation.reduce({in.data(), dilated_out.data(), rows, {0, rows, c0, c1}, image},
                            &memory);
          }
          for (std::uint32_t c = interior.first_col; c < interior.end_col; ++c) {
            for (std::uint32_t r = 0; r < rows; ++r) {
              const std::size_t e = r + std::size_t{c} * rows;
              const bool inside = r >= interior.first_row && r < interior.end_row;
              ASSERT_EQ(eroded_out[e], inside ? eroded[e] : 0xAB)
                  << "erosion, box " << box[0] << "x" << box[1] << " pieces of " << width << " at "
                  << r << ", " << c << " density " << density << " on "
                  << tavmorphop::simd::instruction_set();
              ASSERT_EQ(dilated_out[e], dilated[e])
                  << "dilation, box " << box[0] << "x" << box[1] << " pieces of " << width << " at "
                  << r << ", " << c << " density " << density << " on "
                  << tavmorphop::simd::instruction_set();
            }
          }
        }
      });
    }
  }
}

// The rectangle path on sources whose edges cut through the windows above,
// below and on either side: every byte outside the source is true here and
// must count as false. Some blocks' cores then lie wholly outside the
// source, some one-column cores at its edge need padding, and pieces of two
// and one columns (as the partitioner cuts 1024 and 512 columns) lie at
// the source's edge.
TEST(TwodVectorPaths, RectangleWindowsLeaveOutWhatLiesOutsideTheSource) {
  using tavmorphop::ImageRect;
  const std::uint32_t rows = 300, cols = 64;
  const struct {
    ImageRect target;
    ImageRect source;
  } kCases[] = {
      {{7, 300, 0, 64}, {0, 250, 22, 38}},    // source ends above; 15-wide blocks' one-column
                                              // cores at its edges, others outside it
      {{0, 300, 0, 64}, {20, 300, 0, 30}},    // source starts below the first windows
      {{0, 300, 18, 20}, {10, 290, 20, 64}},  // a two-column piece left of the source
      {{0, 300, 23, 24}, {10, 290, 20, 64}},  // a one-column piece at its edge
  };
  // Boxes and densities that leave about half of the output true.
  const struct {
    Sizes size;
    double density;
  } kBoxes[] = {{{15, 15}, 0.003}, {{9, 4}, 0.02}};
  std::mt19937 rng(35);
  for (const auto& box : kBoxes) {
    const Bytes mask(std::size_t{box.size[0]} * box.size[1], 1);
    std::vector<tavmorphop::SubscriptOffset> offsets = centered_offsets(mask, box.size);
    std::pmr::monotonic_buffer_resource memory;
    std::pmr::vector<tavmorphop::ColumnRun> runs = tavmorphop::column_runs(offsets, &memory);
    tavmorphop::reflect(runs);
    for (std::size_t k = 0; k < std::size(kCases); ++k) {
      const ImageRect& target = kCases[k].target;
      const ImageRect& source = kCases[k].source;
      const auto in_rect = [](const ImageRect& rect, std::uint32_t r, std::uint32_t c) {
        return r >= rect.first_row && r < rect.end_row && c >= rect.first_col && c < rect.end_col;
      };
      Bytes in = random_logical(rows * cols, box.density, rng);
      Bytes source_only(in.size(), 0);
      for (std::uint32_t c = 0; c < cols; ++c) {
        for (std::uint32_t r = 0; r < rows; ++r) {
          if (in_rect(source, r, c))
            source_only[r + c * rows] = in[r + c * rows];
          else
            in[r + c * rows] = 1;
        }
      }
      const Bytes expected = reference::dilate(source_only, {rows, cols}, mask, box.size);
      testing_support::for_each_simd_target([&] {
        Bytes out(in.size(), 0xAB);
        tavmorphop::ChosenEngine(runs, tavmorphop::Combine::kAny, in.size())
            .reduce({in.data(), out.data(), rows, target, source}, &memory);
        for (std::uint32_t c = 0; c < cols; ++c)
          for (std::uint32_t r = 0; r < rows; ++r)
            ASSERT_EQ(out[r + c * rows], in_rect(target, r, c) ? expected[r + c * rows] : 0xAB)
                << "box " << box.size[0] << "x" << box.size[1] << " case " << k << " at " << r
                << ", " << c;
      });
    }
  }
}

}  // namespace

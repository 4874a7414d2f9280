// Structuring elements from their command-line names, and the choice of
// the kernel that runs them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error.h"
#include "image_files.h"
#include "morphology.h"
#include "output_file.h"
#include "structuring_element.h"

namespace {

using morphop::Kernel;
using morphop::Sizes;
using morphop::StructuringElement;

// A two-dimensional mask from rows of '#' and '.', in column-major order.
morphop::Bytes from_rows(const std::vector<std::string>& rows) {
  // Columns are the outer loop and rows the inner one, so the element at row r, column c lands at
  // index r + c * rows. For {"##.", ".##"} the result is 1,0, 1,1, 0,1. The width comes from the
  // first row, so there must be at least one row and none may be shorter than the first.
  morphop::Bytes mask;
  for (std::size_t c = 0; c < rows[0].size(); ++c)
    for (const std::string& row : rows) mask.push_back(row[c] == '#');
  return mask;
}

TEST(StructuringElement, TwoDimensionalShapes) {
  const struct {
    const char* text;
    std::vector<std::string> rows;
  } kCases[] = {
      {"ones33", {"###", "###", "###"}},
      {"square:2", {"##", "##"}},
      {"rect:2x3", {"###", "###"}},
      {"diamond:0", {"#"}},
      {"disk:0", {"#"}},
      {"diamond:2", {"..#..", ".###.", "#####", ".###.", "..#.."}},
      // Every offset with dr^2 + dc^2 <= 9.
      {"disk:3", {"...#...", ".#####.", ".#####.", "#######", ".#####.", ".#####.", "...#..."}},
      // An even side: the center is the first of the two middle elements.
      {"cross:4", {".#..", "####", ".#..", ".#.."}},
      {"ball:1", {".#.", "###", ".#."}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    // The 2 is the image's number of dimensions; cross and ball take their own from it, so the
    // drawings here hold for flat images.
    const StructuringElement se = morphop::parse_structuring_element(c.text, 2);
    // The size has to be compared as well as the mask: all-true masks of 2 by 3 and 3 by 2 are the
    // same six bytes.
    EXPECT_EQ(se.size, (Sizes{static_cast<std::uint32_t>(c.rows.size()),
                              static_cast<std::uint32_t>(c.rows[0].size())}));
    EXPECT_EQ(se.mask, from_rows(c.rows));
  }
}

// The indices are linear with the first dimension running fastest, so in a 3 by 3 by 3 mask the
// element (r, c, p) is r + 3c + 9p and the center (1, 1, 1) is 13. Listing them keeps volume masks
// readable, where a drawing by rows would need one per plane.
std::vector<std::size_t> true_indices(const StructuringElement& se) {
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < se.mask.size(); ++i)
    if (se.mask[i]) indices.push_back(i);
  return indices;
}

TEST(StructuringElement, ShapesTakeTheImagesDimensions) {
  // In 3 by 3 by 3 the center is 13 and its six face neighbors are 13 -+ 1, 3, 9.
  const std::vector<std::size_t> kCenterAndFaces = {4, 10, 12, 13, 14, 16, 22};
  // On a line every element of cross:3 lies on the axis, so all three are true. With no dimensions
  // the size list is empty, yet the mask still holds one element, the center. The disk's indices
  // 1, 3, 5 and 7 are the four neighbors of the center 4 in a single 3 by 3 plane.
  const struct {
    const char* text;
    std::size_t dims;
    Sizes size;
    std::vector<std::size_t> true_at;
  } kCases[] = {
      {"cross:3", 3, {3, 3, 3}, kCenterAndFaces},
      {"ball:1", 3, {3, 3, 3}, kCenterAndFaces},
      {"cross:3", 1, {3}, {0, 1, 2}},
      {"ball:1", 0, {}, {0}},
      {"disk:1", 3, {3, 3}, {1, 3, 4, 5, 7}},  // disks stay two-dimensional
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.dims) + " dimensions");
    const StructuringElement se = morphop::parse_structuring_element(c.text, c.dims);
    EXPECT_EQ(se.size, c.size);
    EXPECT_EQ(true_indices(se), c.true_at);
  }
  // Integer points with x^2 + y^2 + z^2 <= 4: 1 + 6 + 12 + 8 + 6.
  EXPECT_EQ(true_indices(morphop::parse_structuring_element("ball:2", 3)).size(), 33u);
}

TEST(StructuringElement, FileMaskKeepsItsSizeAndElements) {
  const std::string path = testing::TempDir() + "/structuring_element_test_mask.pbm";
  // A PBM header gives the width before the height, so "3 2" is three columns and two rows and
  // must come back as the size {2, 3}. The digits follow row by row, while the mask is column by
  // column, so the reader has to reorder them. A 1 in the file is a true element.
  const std::string pbm = "P1 3 2 110 011";
  morphop::write_file_atomically(path, morphop::Bytes(pbm.begin(), pbm.end()));
  const StructuringElement se = morphop::parse_structuring_element("file:" + path, 2);
  EXPECT_EQ(se.size, (Sizes{2, 3}));
  EXPECT_EQ(se.mask, from_rows({"##.", ".##"}));
  std::remove(path.c_str());
}

// The largest radius and the largest side agree: 2 * 500 + 1 = 1001. The number 99999999999 does
// not fit in 32 bits and must still get the range message. Signs, a leading space and trailing
// letters count as no number, although C functions such as strtoul would skip or accept some of
// them.
TEST(StructuringElement, BadTextsAreRefused) {
  const struct {
    const char* text;
    const char* message;
  } kCases[] = {
      {"", "empty"},
      {"disk", "unknown name or missing ':'"},
      {"ONES33", "unknown name or missing ':'"},
      {"blob:3", "unknown name 'blob'"},
      {"disk:", "expected a number for the radius"},
      {"disk:-1", "expected a number"},
      {"disk:+1", "expected a number"},
      {"disk: 1", "expected a number"},
      {"disk:1x", "expected a number"},
      {"disk:99999999999", "the radius must be 0 to 500"},
      {"disk:501", "the radius must be 0 to 500"},
      {"ball:501", "the radius must be 0 to 500"},
      {"diamond:1000", "the radius must be 0 to 500"},
      {"square:0", "the side must be 1 to 1001"},
      {"square:1002", "the side must be 1 to 1001"},
      {"cross:0", "the side must be 1 to 1001"},
      {"rect:3", "expected RxC"},
      {"rect:0x3", "the rows must be 1 to 1001"},
      {"rect:3x", "expected a number for the columns"},
      {"rect:3x1002", "the columns must be 1 to 1001"},
      {"file:", "missing path"},
      {"file:/nonexistent/mask.pbm", "cannot read /nonexistent/mask.pbm"},
      {"file:mask.jpg", "unknown file extension"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    try {
      morphop::parse_structuring_element(c.text, 2);
      // Reached only if the parser returned normally. The failure is not fatal, so the remaining
      // texts are still tried.
      ADD_FAILURE() << "accepted";
    } catch (const morphop::Error& e) {
      // Only a part of the message is compared, which leaves the wording around it free; the full
      // message is printed on a mismatch.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(KernelChoice, AutoPicksTheFastestThatAppliesAndExplicitChoicesAreChecked) {
  const StructuringElement volume_mask{{3, 3, 2}, morphop::Bytes(18, 1)};
  // ones33 and square:3 are different names for the same nine true elements. Both must lead to the
  // 3 by 3 kernel, so the choice has to rest on the mask and not on the text it came from.
  const StructuringElement ones33 = morphop::parse_structuring_element("ones33", 2);
  const StructuringElement square3 = morphop::parse_structuring_element("square:3", 2);
  const StructuringElement disk1 = morphop::parse_structuring_element("disk:1", 2);
  // Index 4 is the center, 1 + 1 * 3. The size is that of ones33 but one element is false, which
  // shows that a size of 3 by 3 alone must not select the 3 by 3 kernel.
  const StructuringElement one_false{{3, 3}, {1, 1, 1, 1, 0, 1, 1, 1, 1}};
  const struct {
    Kernel requested;
    Sizes image;
    const StructuringElement* se;
    bool allowed;
    // Compared only when the request is allowed; the refused rows leave it value-initialized.
    Kernel chosen;
  } kCases[] = {
      {Kernel::kAuto, {5, 6}, &ones33, true, Kernel::kOnes33},
      {Kernel::kAuto, {5, 6}, &square3, true, Kernel::kOnes33},
      {Kernel::kAuto, {5, 6}, &one_false, true, Kernel::kTwod},
      {Kernel::kAuto, {5, 6}, &disk1, true, Kernel::kTwod},
      {Kernel::kAuto, {5, 6}, &volume_mask, true, Kernel::kNd},
      {Kernel::kAuto, {5, 6, 7}, &ones33, true, Kernel::kNd},
      {Kernel::kAuto, {5}, &ones33, true, Kernel::kNd},
      {Kernel::kNd, {5, 6}, &ones33, true, Kernel::kNd},
      {Kernel::kTwod, {5, 6}, &ones33, true, Kernel::kTwod},
      {Kernel::kOnes33, {5, 6}, &square3, true, Kernel::kOnes33},
      {Kernel::kOnes33, {5, 6}, &disk1, false, {}},
      {Kernel::kOnes33, {5, 6}, &one_false, false, {}},
      {Kernel::kOnes33, {5, 6, 7}, &ones33, false, {}},
      {Kernel::kTwod, {5, 6, 7}, &disk1, false, {}},
      {Kernel::kTwod, {5, 6}, &volume_mask, false, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(morphop::kernel_name(c.requested)) + " on " +
                 std::to_string(c.image.size()) + " dimensions, element of " +
                 std::to_string(c.se->mask.size()));
    // Automatic choice falls back to a more general kernel where an explicit request throws:
    // ones33 on a {5, 6, 7} image gives kNd under kAuto, but asking for kOnes33 there is an error.
    // The two-dimensional kernel needs both the image and the element to be flat, so either one
    // having three dimensions refuses it.
    if (c.allowed) {
      EXPECT_EQ(morphop::choose_kernel(c.requested, c.image, *c.se), c.chosen);
    } else {
      EXPECT_THROW(morphop::choose_kernel(c.requested, c.image, *c.se), morphop::Error);
    }
  }
}

}  // namespace

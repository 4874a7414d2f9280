// TIFF through libtiff: files made by ImageMagick and tiffcp in every layout
// morphop reads decode to the picture they were made from; what morphop
// writes has the layout asked for, reads back whole with morphop's reader
// and with libtiff's own RGBA reader, and unsupported or broken files are
// refused with a message.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "error.h"
#include "input_file.h"
#include "png_format.h"
#include "tiff_format.h"

namespace {

namespace fs = std::filesystem;
using morphop::Bytes;
using morphop::Image;
using morphop::Sizes;

Bytes fixture(const std::string& name) {
  // The result is a separate vector because `file` ends with this function.
  const morphop::InputFile file(std::string(MORPHOP_FIXTURES) + "/" + name);
  return Bytes(file.bytes().begin(), file.bytes().end());
}

// The 45-by-30 picture every TIFF fixture was made from: a disk, a
// rectangle and the last pixel true (white, or colored), the rest black.
Image picture(const char* name = "pattern.png") {
  // The expected pixels come from the PNG decoder, so the comparisons with this picture depend on
  // it as well as on the TIFF code.
  return morphop::decode_png(fixture(name));
}

// The files differ in depth, compression, layout and color, but the decoded elements must be
// identical. Min-is-white data has to be inverted, and half-transparent alpha must not turn black
// pixels true. True is red, green or blue in different files, so a reader that looked at one
// channel would fail. Strips of 7 rows leave 2 rows in the last one (30 = 4 * 7 + 2), and tiles of
// 16 cover 48 by 32 pixels, so the padding beyond 45 by 30 must be dropped.
TEST(TiffFormat, FilesOfOtherToolsDecodeToTheirPicture) {
  const struct {
    const char* file;
    const char* made_by;
  } kCases[] = {
      {"tiff-bilevel-g4.tif", "convert -type Bilevel -compress Group4 (min-is-white)"},
      {"tiff-bilevel-strips.tif", "tiffcp -c none -r 7, from the Group 4 file"},
      {"tiff-gray4.tif", "convert -depth 4"},
      {"tiff-gray8-lzw.tif", "convert -depth 8 -compress lzw"},
      {"tiff-gray16-zip.tif", "convert -depth 16 -compress zip"},
      {"tiff-gray8-tiled.tif", "tiffcp -t -w 16 -l 16 -c zip: partial tiles at two edges"},
      {"tiff-gray8-bigtiff.tif", "tiffcp -8 -c packbits"},
      {"tiff-rgb.tif", "convert -type TrueColor, true as red"},
      {"tiff-rgba.tif", "convert -type TrueColorAlpha, true as green, alpha 50% everywhere"},
      {"tiff-rgb-separate.tif", "tiffcp -p separate"},
      {"tiff-rgb-separate-tiled.tif", "tiffcp -p separate -t -w 16 -l 16"},
      {"tiff-palette.tif", "convert -type Palette, 1-bit indices, true as blue"},
  };
  const Image expected = picture();
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + ", " + c.made_by);
    const Image image = morphop::decode_tiff(fixture(c.file));
    EXPECT_EQ(image.size, expected.size);
    EXPECT_EQ(image.data, expected.data);
  }
}

TEST(TiffFormat, PagesAreThePlanesOfAVolume) {
  const Image image = morphop::decode_tiff(fixture("tiff-two-pages.tif"));
  const Image first = picture(), second = picture("pattern-negated.png");
  EXPECT_EQ(image.size, (Sizes{30, 45, 2}));
  // The page is the slowest dimension, so the volume is the first page's 1350 elements followed
  // directly by the second's.
  Bytes expected = first.data;
  expected.insert(expected.end(), second.data.begin(), second.data.end());
  EXPECT_EQ(image.data, expected);
}

// What libtiff's own generic reader makes of a file: true where red is not 0.
Bytes read_with_libtiff_rgba(const Bytes& file, const fs::path& scratch, Sizes size) {
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before libtiff opens it. Earlier content is replaced.
  std::ofstream(scratch, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  TIFF* tif = TIFFOpen(scratch.c_str(), "r");
  // ASSERT_NE returns without a value and cannot be used in a function that returns Bytes, hence
  // the expectation followed by an explicit return.
  EXPECT_NE(tif, nullptr);
  if (tif == nullptr) return {};
  const std::uint32_t rows = size[0], cols = size[1];
  const std::uint32_t pages = size.size() > 2 ? size[2] : 1;
  Bytes elements(std::uint64_t{rows} * cols * pages);
  std::vector<std::uint32_t> rgba(std::uint64_t{rows} * cols);
  std::uint32_t page = 0;
  // TIFFOpen has already read the first directory, so the body runs before the first advance.
  // TIFFReadDirectory returns 0 once no page is left.
  do {
    // libtiff takes the width before the height. The orientation is given because
    // TIFFReadRGBAImage would put the bottom row first.
    EXPECT_EQ(TIFFReadRGBAImageOriented(tif, cols, rows, rgba.data(), ORIENTATION_TOPLEFT, 0), 1);
    // The raster is row by row and the elements are column by column, so this loop transposes. In
    // a 30 by 45 page, row 2 of column 3 is read from rgba[2 * 45 + 3 = 93] and stored at 2 + 3 *
    // 30 = 92 within its page.
    for (std::uint64_t r = 0; r < rows; ++r)
      for (std::uint64_t c = 0; c < cols; ++c)
        elements[page * rows * cols + r + c * rows] = TIFFGetR(rgba[r * cols + c]) != 0;
    ++page;
  } while (TIFFReadDirectory(tif));
  TIFFClose(tif);
  EXPECT_EQ(page, pages);
  return elements;
}

TEST(TiffFormat, WrittenFilesHaveTheLayoutAskedForAndReadBack) {
  const fs::path scratch = fs::path(MORPHOP_TEST_DIR) / "written.tif";
  // An output stream does not create missing directories, so this has to come before the first
  // write; a directory that already exists is no error.
  fs::create_directories(scratch.parent_path());
  const struct {
    const char* what;
    // Thresholds of 1 force tiles and BigTIFF even for the single-pixel image. The layouts that
    // leave them at their defaults must stay in strips and in classic TIFF for all shapes, up to
    // 600 * 530 = 318000 pixels.
    morphop::TiffWriteOptions options;
    bool tiled;
    bool big;
  } kLayouts[] = {
      {"1 bit, strips", {}, false, false},
      {"8 bits, strips", {.eight_bit = true}, false, false},
      {"1 bit, tiles", {.tiled_from_pixels = 1}, true, false},
      {"8 bits, tiles, BigTIFF",
       {.eight_bit = true, .tiled_from_pixels = 1, .bigtiff_from_bytes = 1},
       true,
       true},
  };
  // One pixel; widths around whole bytes; tiles cut at both edges; pages.
  const Sizes kShapes[] = {{1, 1}, {30, 45}, {3, 17}, {600, 530}, {9, 8, 3}};
  // The fixed seed makes a failure repeatable. The generator runs on through both loops, so each
  // layout gets other pixels, and adding a shape or layout changes those after it.
  std::mt19937 rng(21);
  for (const auto& layout : kLayouts) {
    for (const Sizes& size : kShapes) {
      SCOPED_TRACE(std::string(layout.what) + ", first sizes " + std::to_string(size[0]) + " x " +
                   std::to_string(size[1]));
      Image image;
      image.size = size;
      std::uint64_t count = 1;
      for (auto n : size) count *= n;
      // About one element in three is true, so an inverted or shifted result is unlikely to match
      // by chance, except in the smallest images.
      for (std::uint64_t i = 0; i < count; ++i) image.data.push_back(rng() % 3 == 0);
      const Bytes file = morphop::encode_tiff(image, layout.options);
      const Image back = morphop::decode_tiff(file);
      EXPECT_EQ(back.size, image.size);
      EXPECT_EQ(back.data, image.data);
      // Besides comparing, this call leaves the encoded file in `scratch`, which the tag checks
      // below open again; it must stay ahead of them.
      EXPECT_EQ(read_with_libtiff_rgba(file, scratch, size), image.data);

      TIFF* tif = TIFFOpen(scratch.c_str(), "r");
      ASSERT_NE(tif, nullptr);
      // TIFFGetField leaves its target alone when a tag is absent. Zero differs from each value
      // expected below, so a missing tag shows as a failure. The type must be 16 bits wide, since
      // libtiff stores through an untyped variable argument.
      std::uint16_t bits = 0, compression = 0, photometric = 0;
      TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
      TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression);
      TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
      EXPECT_EQ(bits, layout.options.eight_bit ? 8 : 1);
      EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
      EXPECT_EQ(photometric, PHOTOMETRIC_MINISBLACK);
      EXPECT_EQ(TIFFIsTiled(tif) != 0, layout.tiled);
      EXPECT_EQ(TIFFIsBigTIFF(tif) != 0, layout.big);
      EXPECT_EQ(TIFFNumberOfDirectories(tif), size.size() > 2 ? size[2] : 1);
      TIFFClose(tif);
    }
  }
}

TEST(TiffFormat, UnsupportedAndBrokenFilesAreRefused) {
  Image small;
  small.size = {4, 4};
  small.data.assign(16, 1);
  // The sound file from which the "cut in its strip" case is made. Its first 12 bytes are the
  // 8-byte header and four more, too few to hold a directory.
  const Bytes good = morphop::encode_tiff(small);
  const struct {
    const char* what;
    Bytes file;
    // Where only "TIFF file: " is given, the test fixes the prefix and leaves the rest of the
    // message open.
    const char* message;
  } kCases[] = {
      {"pages of two sizes", fixture("tiff-two-sizes.tif"), "pages of different sizes"},
      {"32-bit floating point", fixture("tiff-float.tif"), "floating-point samples"},
      {"CMYK", fixture("tiff-cmyk.tif"), "photometric interpretation 5 is not supported"},
      {"cut before its directory", fixture("tiff-truncated.tif"), "TIFF file: "},
      {"cut in its strip", Bytes(good.begin(), good.begin() + 12), "TIFF file: "},
      {"a PNG", fixture("pattern.png"), "TIFF file: "},
      {"empty", {}, "TIFF file: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    try {
      morphop::decode_tiff(c.file);
      ADD_FAILURE() << "accepted";
    } catch (const morphop::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(TiffFormat, ThePixelLimitHoldsForEveryPage) {
  const Bytes file = fixture("tiff-two-pages.tif");
  // The limit is inclusive and counts the whole volume: 2 * 45 * 30 = 2700 pixels pass with a
  // limit of exactly 2700.
  EXPECT_EQ(morphop::decode_tiff(file, {.max_pixels = 2 * 45 * 30}).size, (Sizes{30, 45, 2}));
  try {
    // At 2699 one page of 1350 pixels would still fit, so a check made page by page would let this
    // file through. The refusal must come from the total.
    morphop::decode_tiff(file, {.max_pixels = 2 * 45 * 30 - 1});
    ADD_FAILURE() << "accepted";
  } catch (const morphop::Error& e) {
    EXPECT_NE(std::string(e.what()).find("30 x 45 x 2 is 2700 pixels"), std::string::npos)
        << e.what();
  }
}

}  // namespace

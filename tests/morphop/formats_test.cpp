// morphop's file formats: hand-made files decode to the expected elements in
// the library's layout, every format and style survives a round trip, and
// malformed files are refused with a message.
#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <random>
#include <string>

#include "error.h"
#include "image_files.h"
#include "input_file.h"
#include "png_format.h"

namespace {

using namespace std::string_literals;
using morphop::Bytes;
using morphop::FileFormat;
using morphop::Image;
using morphop::Sizes;

// Copies the full length of the string, embedded zero bytes included. A plain literal converted to
// std::string stops at its first zero, so cases that need one use the s suffix, an explicit length
// or + '\0'.
Bytes bytes_of(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Elements as a string of '0' and '1', in the library's column-major order.
std::string elements(const Bytes& data) {
  std::string s;
  // Any nonzero byte becomes '1', so cases checked through this string pin down which elements are
  // true, not the byte value stored for true.
  for (unsigned char b : data) s += b ? '1' : '0';
  return s;
}

// A version 1.0 .npy file with this header dict and data.
Bytes npy_file(const std::string& dict, const std::string& data, char major = 1) {
  // The newline that ends the header belongs to it, so it is added before the length is taken.
  std::string header = dict + "\n";
  // Adding a char to a std::string appends one byte, so version 2 is stored as the byte 2 and not
  // as the digit. The zero after it is the minor version.
  std::string file = std::string("\x93NUMPY") + major + '\0';
  const std::size_t n = header.size();
  // The length goes low byte first. The dict with shape (2, 3) and '|u1' has 59 characters, 60
  // with the newline, which gives the bytes 0x3C 0x00.
  file += static_cast<char>(n & 0xFF);
  file += static_cast<char>(n >> 8);
  // Version 1 stores the header length in two bytes and later versions in four. These headers stay
  // far below 65536 bytes, so the two upper bytes are zero.
  if (major != 1) file += std::string(2, '\0');
  return bytes_of(file + header + data);
}

// The rasters here run row by row, except in the Fortran-order file, while the expected strings
// run column by column. The two npy uint8 files show the difference: 1 0 0 0 1 7 in C order and 1
// 0 0 1 0 5 in Fortran order both decode to "100101".
TEST(Formats, HandMadeFilesDecodeInColumnMajorOrder) {
  const struct {
    const char* what;
    FileFormat format;
    Bytes file;
    // Rows come first, then columns, then planes. Netpbm headers give the width first, so "3 2" in
    // a file is {2, 3} here. An empty list means no dimensions, which still holds one element.
    Sizes size;
    const char* expected;  // column-major
  } kCases[] = {
      // Rows "100" and "011": columns (1,0), (0,1), (0,1).
      {"P1 with a comment",
       FileFormat::kPbm,
       bytes_of("P1\n# made by hand\n3 2\n1 0 0\n0 1 1\n"),
       {2, 3},
       "100101"},
      {"P1 without separators", FileFormat::kPbm, bytes_of("P1 3 2 100011"), {2, 3}, "100101"},
      // Width 10: two bytes per row; the padding bits of row 0 are set and ignored.
      {"P4 with row padding",
       FileFormat::kPbm,
       bytes_of(std::string("P4\n10 2\n") + "\x80\x7F\x01\x80"),
       {2, 10},
       "10000000000000010110"},
      {"P2, maxval 300", FileFormat::kPgm, bytes_of("P2\n2 2\n300\n0 300\n7 0\n"), {2, 2}, "0110"},
      {"P5, 8 bits",
       FileFormat::kPgm,
       bytes_of(std::string("P5 2 2 255\n") + '\0' + "\x09\x01" + '\0'),
       {2, 2},
       "0110"},
      // Two bytes per sample, most significant first: 0x0001 is nonzero, 0x0000 not.
      {"P5, 16 bits",
       FileFormat::kPgm,
       bytes_of(std::string("P5 2 1 65535\n") + '\0' + '\x01' + '\0' + '\0'),
       {1, 2},
       "10"},
      {"npy uint8, C order",
       FileFormat::kNpy,
       npy_file("{'descr': '|u1', 'fortran_order': False, 'shape': (2, 3), }",
                std::string("\x01\0\0\0\x01\x07", 6)),
       {2, 3},
       "100101"},
      {"npy uint8, Fortran order",
       FileFormat::kNpy,
       npy_file("{'descr': '|u1', 'fortran_order': True, 'shape': (2, 3), }",
                std::string("\x01\0\0\x01\0\x05", 6)),
       {2, 3},
       "100101"},
      // a[0,0,:] = 1 1, a[1,0,:] = 0 0: column-major index i0 + 2 * i2.
      {"npy bool, three dimensions",
       FileFormat::kNpy,
       npy_file("{'fortran_order': False, 'shape': (2, 1, 2), 'descr': '|b1'}",
                std::string("\x01\x01\0\0", 4)),
       {2, 1, 2},
       "1010"},
      {"npy, no dimensions",
       FileFormat::kNpy,
       npy_file("{'descr': '|u1', 'fortran_order': False, 'shape': (), }", "\x03"),
       {},
       "1"},
      // What other tools write and read: whitespace after a raw raster,
      // comments in and after a plain one, NumPy's other one-byte codes.
      {"P4 and a newline", FileFormat::kPbm, bytes_of("P4 3 1\n\xA0\n"), {1, 3}, "101"},
      {"P5 and a newline", FileFormat::kPgm, bytes_of("P5 2 1 255\n\x00\x05\r\n"s), {1, 2}, "01"},
      {"P1 with comments in and after the raster",
       FileFormat::kPbm,
       bytes_of("P1 2 2 1 # first row\n0\n#second row\n0 1 # end\n"),
       {2, 2},
       "1001"},
      {"P2 with a comment after the raster",
       FileFormat::kPgm,
       bytes_of("P2 2 1 9 0 9\n# made by hand\n"),
       {1, 2},
       "01"},
      // Planes one after the other: column-major index r + 2 * c + 4 * plane.
      {"two P4 images, and a P1 one",
       FileFormat::kPbm,
       bytes_of("P4 2 2\n\x80\x40P4 2 2\n\x00\xC0\nP1 2 2 1 1 1 1\n"s),
       {2, 2, 3},
       "100101011111"},
      {"two P5 images of different maxval",
       FileFormat::kPgm,
       bytes_of("P5 1 2 255\n\x01\x00P5 1 2 65535\n\x00\x00\x01\x00"s),
       {2, 1, 2},
       "1001"},
      {"npy '<b1'",
       FileFormat::kNpy,
       npy_file("{'descr': '<b1', 'fortran_order': False, 'shape': (2,), }",
                std::string("\x01\0", 2)),
       {2},
       "10"},
      {"npy '|B'",
       FileFormat::kNpy,
       npy_file("{'descr': '|B', 'fortran_order': False, 'shape': (2,), }",
                std::string("\0\x02", 2)),
       {2},
       "01"},
      {"npy, version 2 header",
       FileFormat::kNpy,
       npy_file("{'descr': '<u1', 'fortran_order': False, 'shape': (3,), }",
                std::string("\0\x01\0", 3), 2),
       {3},
       "010"},
  };
  for (const auto& c : kCases) {
    // Names the table entry in the output of any check that fails in this pass of the loop.
    SCOPED_TRACE(c.what);
    const Image image = morphop::decode_image(c.format, c.file);
    EXPECT_EQ(image.size, c.size);
    EXPECT_EQ(elements(image.data), c.expected);
  }
}

// Uses the same elements as the P4 padding case of the decoding test. There the second byte of row
// 0 is 0x7F, with its six padding bits set; only its top two bits, 01, are samples, so encoding
// must give 0x40.
TEST(Formats, P4PaddingBitsAreWrittenAsZero) {
  Image image;
  image.size = {2, 10};
  // The string is column-major like Image::data, so its characters are appended in order, as 1 or
  // 0. With two rows, characters 0 and 1 are column 0, characters 2 and 3 column 1, and so on.
  for (char c : std::string("10000000000000010110")) image.data.push_back(c == '1');
  EXPECT_EQ(morphop::encode_image(FileFormat::kPbm, image),
            bytes_of(std::string("P4\n10 2\n") + "\x80\x40\x01\x80"));
}

// Fills an image of the given size with about one true element in three. The generator is passed
// by reference, so successive calls continue its sequence instead of repeating the same pattern.
Image random_image(Sizes size, std::mt19937& rng) {
  Image image;
  // The argument is moved from here, so the code below must read image.size and not size.
  image.size = std::move(size);
  // Starting the product at 1 gives a shape without dimensions its single element; a dimension of
  // 0 makes the count 0 and leaves the data empty.
  std::uint64_t count = 1;
  for (auto n : image.size) count *= n;
  for (std::uint64_t i = 0; i < count; ++i) image.data.push_back(rng() % 3 == 0);
  return image;
}

// Each format and style is combined with the shapes it can hold. The image is encoded and decoded
// again, and size, elements and style must all come back. This catches disagreement between
// encoder and decoder, but not an error both share; the hand-made files cover the layout itself.
TEST(Formats, EveryFormatAndStyleSurvivesARoundTrip) {
  const struct {
    const char* what;
    FileFormat format;
    // Drives the encoder and is also the style the decoder must report for the file it reads.
    morphop::StorageStyle style;
    // Adds the shapes of kVolumes, which include one dimension, no dimensions and no elements.
    // Only the npy entries set it.
    bool many_dimensions;
    bool stacks;  // volumes of planes: (rows, columns, planes)
  } kFormats[] = {
      {"P4", FileFormat::kPbm, {}, false, true},
      {"P1", FileFormat::kPbm, {.plain_text = true}, false, true},
      {"P5", FileFormat::kPgm, {}, false, true},
      {"P2", FileFormat::kPgm, {.plain_text = true}, false, true},
      {"PNG", FileFormat::kPng, {}, false, false},
      {"npy uint8, C order", FileFormat::kNpy, {}, true, true},
      {"npy uint8, Fortran order", FileFormat::kNpy, {.fortran_order = true}, true, true},
      {"npy bool, C order", FileFormat::kNpy, {.bool_dtype = true}, true, true},
      {"npy bool, Fortran order",
       FileFormat::kNpy,
       {.fortran_order = true, .bool_dtype = true},
       true,
       true},
  };
  // Widths around whole bytes for P4 and 1-bit PNG rows; P1 and P2 rows
  // longer than one 70-character line.
  const Sizes kPlanes[] = {{1, 1}, {3, 1}, {1, 7}, {4, 8}, {5, 9}, {2, 17}, {40, 33}, {3, 100}};
  // Three dimensions with several planes: {3, 4, 5} is five planes of 3 rows by 4 columns.
  const Sizes kStacks[] = {{3, 4, 5}, {70, 9, 2}};
  // In order: one dimension, no elements, a dimension of size 1 that is not the last and so must
  // be kept, and no dimensions at all.
  const Sizes kVolumes[] = {{7}, {0, 4}, {2, 3, 1, 4}, {}};
  // The fixed seed gives the same images on every run, so a failure can be reproduced. Adding or
  // reordering formats or shapes changes the images of those that follow.
  std::mt19937 rng(7);
  for (const auto& f : kFormats) {
    std::vector<Sizes> shapes(std::begin(kPlanes), std::end(kPlanes));
    if (f.stacks) shapes.insert(shapes.end(), std::begin(kStacks), std::end(kStacks));
    if (f.many_dimensions) shapes.insert(shapes.end(), std::begin(kVolumes), std::end(kVolumes));
    for (const Sizes& size : shapes) {
      // A shape without dimensions has no size[0] to read, so it is shown as "-".
      SCOPED_TRACE(std::string(f.what) + ", " + std::to_string(size.size()) +
                   " dimensions, first " + (size.empty() ? "-" : std::to_string(size[0])));
      Image image = random_image(size, rng);
      image.style = f.style;
      const Image back = morphop::decode_image(f.format, morphop::encode_image(f.format, image));
      EXPECT_EQ(back.size, image.size);
      // Compares the bytes themselves, unlike elements(). The image holds only 0 and 1, so a
      // decoder that passed on a raw sample such as 255 for true would fail here.
      EXPECT_EQ(back.data, image.data);
      // The decoder has to recover the style from the file alone, for example plain_text from P2
      // as opposed to P5.
      EXPECT_EQ(back.style.plain_text, f.style.plain_text);
      EXPECT_EQ(back.style.fortran_order, f.style.fortran_order);
      EXPECT_EQ(back.style.bool_dtype, f.style.bool_dtype);
    }
  }
}

// A PNG written by libpng's own simplified writer in `format`, 2 by 1 pixels.
Bytes png_file(png_uint_32 format, const std::vector<png_uint_16>& samples,
               const unsigned char* colormap = nullptr, int colormap_entries = 0) {
  // libpng requires the structure to be zeroed, with version set, before the simplified API is
  // called.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 2;
  image.height = 1;
  image.format = format;
  image.colormap_entries = static_cast<png_uint_32>(colormap_entries);
  std::vector<unsigned char> bytes;
  // Linear formats take 16-bit samples. With a colormap the pixels are one-byte indices whatever
  // the type of the map's entries, so the linear flag alone does not decide the width.
  const bool wide = (format & PNG_FORMAT_FLAG_LINEAR) && !(format & PNG_FORMAT_FLAG_COLORMAP);
  for (png_uint_16 s : samples) {
    unsigned char native[2];  // 16-bit samples in the machine's byte order
    std::memcpy(native, &s, 2);
    if (wide) bytes.insert(bytes.end(), native, native + 2);
    if (!wide) bytes.push_back(static_cast<unsigned char>(s));
  }
  // The writer runs twice: first without an output buffer, to learn the size, then into a buffer
  // of that size. The macro takes image and size by name and passes their addresses itself. The
  // zero after size keeps 16-bit samples at 16 bits, and the row stride of 0 means tightly packed
  // rows.
  png_alloc_size_t size = 0;
  // EXPECT_TRUE and not ASSERT_TRUE, because GoogleTest's fatal assertions need a function that
  // returns void.
  EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, bytes.data(), 0, colormap));
  Bytes file(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, bytes.data(), 0, colormap));
  // The second call stores the number of bytes written in size, so the buffer is cut to exactly
  // that; leftover bytes would count as data after the end chunk.
  file.resize(size);
  return file;
}

// The samples are as small as 1, so a threshold or a reduction from 16 to 8 bits would lose them.
// In the RGBA case the first pixel is black with alpha 255 and must be false, while the second has
// red 5 with alpha 0 and must be true.
TEST(Formats, AnyNonzeroGrayOrColorSampleOfAPngIsTrue) {
  // Two RGB entries: entry 0 is black and entry 1 has green 9. The pixels {1, 0} therefore give
  // "10". Here the indices happen to agree with the colors they select.
  const unsigned char kTwoColors[] = {0, 0, 0, 0, 9, 0};
  const struct {
    const char* what;
    Bytes file;
    const char* expected;
  } kCases[] = {
      {"RGB, blue 1", png_file(PNG_FORMAT_RGB, {0, 0, 0, 0, 0, 1}), "01"},
      {"RGBA, alpha ignored", png_file(PNG_FORMAT_RGBA, {0, 0, 0, 255, 5, 0, 0, 0}), "01"},
      {"16-bit gray, value 1", png_file(PNG_FORMAT_LINEAR_Y, {1, 0}), "10"},
      {"palette, second entry green", png_file(PNG_FORMAT_RGB_COLORMAP, {1, 0}, kTwoColors, 2),
       "10"},
      {"8-bit gray from encode_gray_png", morphop::encode_gray_png({0, 1}, 2, 1), "01"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const Image image = morphop::decode_png(c.file);
    // Two pixels wide and one high is one row and two columns.
    EXPECT_EQ(image.size, (Sizes{1, 2}));
    EXPECT_EQ(elements(image.data), c.expected);
  }
}

// Returns a copy of the bytes, because the InputFile that provides them is destroyed on return.
// MORPHOP_FIXTURES must be defined as a string when compiling; the slash is added here.
Bytes fixture(const std::string& name) {
  const morphop::InputFile file(std::string(MORPHOP_FIXTURES) + "/" + name);
  return Bytes(file.bytes().begin(), file.bytes().end());
}

// Images with a square of side `side` true from (first, first), the rest false.
Image square_image(std::uint32_t rows, std::uint32_t cols, std::uint32_t first,
                   std::uint32_t side) {
  Image image;
  image.size = {rows, cols};
  // Widening rows first makes the multiplication 64-bit, so the product cannot wrap at 32 bits.
  image.data.assign(std::uint64_t{rows} * cols, 0);
  // The square must fit, with first + side at most rows and cols, since the index is not checked.
  // Element (r, c) lies at r + c * rows: with 40 rows, the corner (15, 15) is element 15 + 15 * 40
  // = 615.
  for (std::uint32_t c = first; c < first + side; ++c)
    for (std::uint32_t r = first; r < first + side; ++r)
      image.data[r + std::uint64_t{c} * rows] = 1;
  return image;
}

// ImageMagick's default for few colors with transparency: a palette PNG with a
// tRNS chunk. Transparent and opaque black are false, the red square is true.
TEST(Formats, PaletteTransparencyIsNotASample) {
  const Image image = morphop::decode_png(fixture("palette-with-transparency.png"));
  EXPECT_EQ(image.size, (Sizes{40, 40}));
  // The square covers rows and columns 15 to 24. Elsewhere both opaque and transparent pixels must
  // read as false, so neither a palette index nor an alpha value may count as a sample.
  EXPECT_EQ(elements(image.data), elements(square_image(40, 40, 15, 10).data));
}

// Adam7 passes fill every row in turn, so such a file is decoded whole.
TEST(Formats, InterlacedPngDecodesLikeItsPlainTwin) {
  // The non-interlaced file serves as the reference, so no expected elements are spelled out and
  // the two fixtures must hold the same picture.
  const Image plain = morphop::decode_png(fixture("pattern.png"));
  const Image interlaced = morphop::decode_png(fixture("pattern-interlaced.png"));
  EXPECT_EQ(interlaced.size, plain.size);
  EXPECT_EQ(interlaced.data, plain.data);
}

// Each file breaks one rule, and part of the message is checked, so that a file refused for a
// different reason does not pass. Several cases sit right at a limit: a P4 image of 3 by 2 needs
// one byte per row, two in all, and is tried with one and with three; 65536 * 65536 is exactly
// 2^32, which would wrap to 0 in 32 bits.
TEST(Formats, MalformedFilesAreRefused) {
  Image small;
  small.size = {3, 5};
  small.data.assign(15, 1);
  // A well-formed file from the encoder, from which the damaged PNGs below are derived.
  const Bytes png = morphop::encode_image(FileFormat::kPng, small);
  Bytes bad_crc = png;
  // The signature takes bytes 0 to 7, the chunk's length and type 8 to 15, its 13 data bytes 16 to
  // 28 and the CRC 29 to 32. Byte 30 is thus part of the stored CRC, and flipping all its bits
  // guarantees a mismatch.
  bad_crc[30] ^= 0xFF;  // inside the IHDR chunk, whose CRC then fails
  Bytes png_then_junk = png;
  // A trailing newline is accepted after a raw PBM or PGM raster, but not after a PNG's end chunk.
  png_then_junk.push_back('\n');
  // An unfinished dict: each case that uses it adds its own shape entry, or none, and the closing
  // brace.
  const std::string npy_start = "{'descr': '|u1', 'fortran_order': False, ";
  const struct {
    const char* what;
    FileFormat format;
    Bytes file;
    // A fragment that must occur somewhere in the error text, not the whole text.
    const char* message;
  } kCases[] = {
      {"empty file", FileFormat::kPbm, {}, "missing magic number"},
      {"PPM as PBM", FileFormat::kPbm, bytes_of("P6 1 1 255\n\x01\x01\x01"), "not P1 or P4"},
      {"PGM as PBM", FileFormat::kPbm, bytes_of("P5 1 1 255\n\x01"), "not P1 or P4"},
      {"PBM as PGM", FileFormat::kPgm, bytes_of("P4 1 1\n\x01"), "not P2 or P5"},
      {"header ends early", FileFormat::kPbm, bytes_of("P4\n3"), "truncated header"},
      {"junk in header", FileFormat::kPbm, bytes_of("P4 3x 2\n\x01\x01"), "malformed height"},
      {"magic glued to width", FileFormat::kPbm, bytes_of("P43 2\n\x01\x01"), "malformed width"},
      {"zero width", FileFormat::kPbm, bytes_of("P4 0 2\n"), "width out of range"},
      {"huge width", FileFormat::kPbm, bytes_of("P4 99999999999 1\n"), "width out of range"},
      {"2^32 elements", FileFormat::kPbm, bytes_of("P4 65536 65536\n"), "2^32 elements or more"},
      {"P4 raster short", FileFormat::kPbm, bytes_of("P4 3 2\n\x01"), "truncated raster"},
      {"P4 raster long", FileFormat::kPbm, bytes_of("P4 3 2\n\x01\x01\x01"),
       "unexpected data after the raster"},
      {"P1 digit 2", FileFormat::kPbm, bytes_of("P1 2 1 0 2"), "sample out of range"},
      {"P1 raster short", FileFormat::kPbm, bytes_of("P1 2 1 0"), "truncated raster"},
      {"P1 raster long", FileFormat::kPbm, bytes_of("P1 2 1 0 1 1"), "unexpected data"},
      {"PBM images of two sizes", FileFormat::kPbm, bytes_of("P1 1 1 1\nP1 2 1 0 1\n"),
       "images of different sizes"},
      {"P4 then junk", FileFormat::kPbm, bytes_of("P4 1 1\n\x80\nxyz"),
       "unexpected data after the raster"},
      {"maxval 0", FileFormat::kPgm, bytes_of("P5 2 1 0\n\0\0"), "maxval out of range"},
      {"maxval 70000", FileFormat::kPgm, bytes_of("P5 2 1 70000\n"), "maxval out of range"},
      {"no blank after maxval", FileFormat::kPgm, bytes_of("P5 1 1 255x\x01"), "malformed header"},
      {"P5 sample above maxval", FileFormat::kPgm, bytes_of("P5 1 1 100\n\xC8"),
       "sample out of range"},
      {"P5 16-bit raster short", FileFormat::kPgm, bytes_of("P5 1 1 1000\n\x01"),
       "truncated raster"},
      {"P2 sample above maxval", FileFormat::kPgm, bytes_of("P2 2 1 10 3 11"),
       "sample out of range"},
      {"not a PNG", FileFormat::kPng, bytes_of("P4 1 1\n\x01"), "missing PNG signature"},
      {"PNG cut in half", FileFormat::kPng, Bytes(png.begin(), png.begin() + png.size() / 2),
       "PNG file"},
      {"PNG with a bad CRC", FileFormat::kPng, bad_crc, "PNG file"},
      {"PNG with data after its end", FileFormat::kPng, png_then_junk,
       "unexpected data after the end chunk"},
      {"npy magic", FileFormat::kNpy, bytes_of("\x93NUMPX\x01\x00\x00\x00"), "missing magic"},
      {"npy version 4", FileFormat::kNpy, npy_file(npy_start + "'shape': (1,), }", "\x01", 4),
       "unsupported version 4"},
      {"npy int32", FileFormat::kNpy,
       npy_file("{'descr': '<i4', 'fortran_order': False, 'shape': (1,), }",
                std::string(4, '\x01')),
       "neither uint8 nor bool"},
      {"npy without shape", FileFormat::kNpy, npy_file(npy_start + "}", "\x01"), "header lacks"},
      {"npy key twice", FileFormat::kNpy,
       npy_file(npy_start + "'shape': (1,), 'shape': (1,), }", "\x01"), "repeated key 'shape'"},
      {"npy shape (3)", FileFormat::kNpy, npy_file(npy_start + "'shape': (3), }", "\x01\x01\x01"),
       "malformed shape"},
      {"npy negative size", FileFormat::kNpy, npy_file(npy_start + "'shape': (-3,), }", ""),
       "malformed shape"},
      {"npy fortran_order 1", FileFormat::kNpy,
       npy_file("{'descr': '|u1', 'fortran_order': 1, 'shape': (1,), }", "\x01"),
       "fortran_order is not True or False"},
      {"npy 2^32 elements", FileFormat::kNpy,
       npy_file(npy_start + "'shape': (65536, 65536), }", ""), "2^32 elements or more"},
      {"npy data short", FileFormat::kNpy, npy_file(npy_start + "'shape': (2, 2), }", "\x01\x01"),
       "truncated data"},
      {"npy data long", FileFormat::kNpy, npy_file(npy_start + "'shape': (1,), }", "\x01\x01"),
       "unexpected data after the array"},
      {"npy header length past the end", FileFormat::kNpy,
       Bytes{0x93, 'N', 'U', 'M', 'P', 'Y', 1, 0, 0xFF, 0x00, '{'}, "truncated header"},
      {"npy header without newline", FileFormat::kNpy,
       bytes_of(std::string("\x93NUMPY\x01\0\x03\0{} ", 13)), "malformed header end"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    try {
      morphop::decode_image(c.format, c.file);
      // Reached only if decoding did not throw. It records a failure without leaving the test, so
      // the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const morphop::Error& e) {
      // Only morphop::Error is caught; an exception of an unrelated type would end the test as
      // failed. The full text is printed when the fragment is not found.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(Formats, TwoDimensionalFormatsRefuseVolumesAndEmptyImages) {
  Image volume;
  volume.size = {2, 2, 2};
  volume.data.assign(8, 1);
  // PBM and PGM store a third dimension as several images in a row, so only PNG is expected to
  // refuse this one.
  EXPECT_THROW(morphop::encode_image(FileFormat::kPng, volume), morphop::Error);
  // Still eight elements, so the size and the data agree and the refusal is due to the fourth
  // dimension, which is larger than 1.
  volume.size = {2, 2, 1, 2};
  volume.data.assign(8, 1);
  for (FileFormat format : {FileFormat::kPbm, FileFormat::kPgm, FileFormat::kPng}) {
    EXPECT_THROW(morphop::encode_image(format, volume), morphop::Error);
  }
  Image empty;
  // No rows means no elements, so the data stays empty. The npy format accepts such shapes; these
  // three do not.
  empty.size = {0, 3};
  for (FileFormat format : {FileFormat::kPbm, FileFormat::kPgm, FileFormat::kPng}) {
    EXPECT_THROW(morphop::encode_image(format, empty), morphop::Error);
  }
  // The eight elements assigned above fit this shape too. The dimension of size 1 is not stored,
  // so the image comes back as {2, 4}.
  volume.size = {2, 4, 1};  // trailing dimensions of size 1 are fine
  EXPECT_EQ(
      morphop::decode_image(FileFormat::kPbm, morphop::encode_image(FileFormat::kPbm, volume)).size,
      (Sizes{2, 4}));
}

// The text after the last dot decides, in upper or lower case: "x.y.png" is a PNG.
TEST(Formats, ExtensionChoosesTheFormat) {
  EXPECT_EQ(morphop::format_of("a/b.pbm"), FileFormat::kPbm);
  EXPECT_EQ(morphop::format_of("B.PGM"), FileFormat::kPgm);
  EXPECT_EQ(morphop::format_of("x.y.png"), FileFormat::kPng);
  EXPECT_EQ(morphop::format_of("v.npy"), FileFormat::kNpy);
  // An unknown extension, no dot, a dot that belongs to a directory, nothing after the dot, and an
  // empty path. Each must throw instead of falling back to a default format.
  for (const char* path : {"a.jpg", "png", "dir.png/file", "a.", ""})
    EXPECT_THROW(morphop::format_of(path), morphop::Error) << path;
}

}  // namespace

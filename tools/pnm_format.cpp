/*
 * Reads and writes PBM and PGM images in their plain-text and raw forms. Decoding pulls tokens
 * through a PnmReader whose position only moves forward, so the calls must follow the file: magic,
 * width, height, maxval for PGM, then the raster. Both decoders collect zeros and ones row by row,
 * and from_rows reorders them to column-major and notes whether the file was plain text. The
 * encoders reverse this and use that note to choose the form they write.
 */
#include "pnm_format.h"

#include <string>

#include "error.h"

namespace morphop {
namespace {

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Reads the header tokens and the plain-text raster of a PNM file.
class PnmReader {
 public:
  // Keeps a reference to the file and the pointer to the format name, so both must outlive the
  // reader.
  PnmReader(const Bytes& file, const char* format) : file_(file), format_(format) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw Error(std::string(format_) + " file: " + what);
  }

  // "P" and one digit, which is returned.
  char magic() {
    if (file_.size() < 2 || file_[0] != 'P') fail("missing magic number");
    pos_ = 2;
    // The character is returned unchecked; each decoder compares it with the two kinds it accepts.
    return static_cast<char>(file_[1]);
  }

  // Whitespace and comments, at least one character of them, then a decimal
  // number in [1, max].
  std::uint64_t header_number(const char* name, std::uint64_t max) {
    // Comparing positions enforces the separator: in "P14 2" the 4 follows the magic directly and
    // is refused. At the end of the file the next check reports a truncated header instead.
    const std::size_t before = pos_;
    skip_space_and_comments();
    if (pos_ == before && pos_ < file_.size()) fail(std::string("malformed ") + name);
    if (pos_ == file_.size()) fail(std::string("truncated header, no ") + name);
    if (!is_digit(file_[pos_])) fail(std::string("malformed ") + name);
    std::uint64_t value = 0;
    while (pos_ < file_.size() && is_digit(file_[pos_])) {
      value = value * 10 + (file_[pos_++] - '0');
      // Checked for each digit, so a long run of digits stops at the limit before the value can
      // wrap.
      if (value > max) fail(std::string(name) + " out of range");
    }
    // Zero can be judged only once all digits are read, since leading zeros as in 007 are allowed.
    if (value == 0) fail(std::string(name) + " out of range");
    return value;
  }

  // The single whitespace character that ends the header of a raw file;
  // returns how many raster bytes follow it.
  std::size_t end_of_header() {
    // Skips just one character. A raw raster may begin with a byte that looks like whitespace, so
    // skipping more could swallow samples.
    if (pos_ == file_.size()) fail("truncated header");
    if (!is_space(file_[pos_])) fail("malformed header");
    ++pos_;
    return file_.size() - pos_;
  }

  // Points at the first sample only after end_of_header has stepped over the separator.
  const unsigned char* raster() const { return file_.data() + pos_; }

  // A plain-text sample after optional whitespace: one digit for PBM, which
  // needs no separators, or a decimal number of at most `max`.
  std::uint32_t plain_sample(bool single_digit, std::uint32_t max) {
    while (pos_ < file_.size() && is_space(file_[pos_])) ++pos_;
    if (pos_ == file_.size()) fail("truncated raster");
    if (!is_digit(file_[pos_])) fail("malformed raster");
    std::uint32_t value = 0;
    // With single_digit the loop runs once, so "101" yields three PBM samples; otherwise it takes
    // the whole number, so "101" is one PGM sample. With max at most 65535 the value cannot
    // overflow before it is refused.
    do {
      value = value * 10 + (file_[pos_++] - '0');
      if (value > max) fail("sample out of range");
    } while (!single_digit && pos_ < file_.size() && is_digit(file_[pos_]));
    return value;
  }

  // After a plain-text raster only whitespace may follow.
  void end_of_plain_raster() {
    while (pos_ < file_.size() && is_space(file_[pos_])) ++pos_;
    if (pos_ != file_.size()) fail("unexpected data after the raster");
  }

 private:
  // A comment stops in front of its line break, which the next pass takes as whitespace. Comments
  // and blanks can therefore alternate freely.
  void skip_space_and_comments() {
    while (pos_ < file_.size()) {
      if (is_space(file_[pos_])) {
        ++pos_;
      } else if (file_[pos_] == '#') {
        while (pos_ < file_.size() && file_[pos_] != '\n' && file_[pos_] != '\r') ++pos_;
      } else {
        break;
      }
    }
  }

  const Bytes& file_;
  const char* format_;
  std::size_t pos_ = 0;
};

struct Header {
  Shape2d shape;
  std::uint64_t count;
};

Header read_size(PnmReader& reader, const char* format) {
  // The file gives width before height, while sizes are rows first: "5 3" becomes the shape {3, 5}
  // with a count of 15. The two reads must stay separate statements in this order.
  const std::uint64_t cols = reader.header_number("width", kMaxElements);
  const std::uint64_t rows = reader.header_number("height", kMaxElements);
  const Sizes size = checked_sizes({rows, cols}, format);
  return {{size[0], size[1]}, rows * cols};
}

// Raw rasters must fill the rest of the file exactly.
void expect_raster_bytes(PnmReader& reader, std::size_t available, std::uint64_t needed) {
  if (available < needed) reader.fail("truncated raster");
  if (available > needed) reader.fail("unexpected data after the raster");
}

Image from_rows(Bytes row_major, Shape2d shape, bool plain_text) {
  Image image;
  image.size = {shape.rows, shape.cols};
  image.data = c_order_to_column_major(row_major, image.size);
  image.style.plain_text = plain_text;
  return image;
}

// The width goes first, as read_size expects: 3 rows and 5 columns with P4 give "P4", a line
// break, "5 3" and another line break.
std::string header_text(const char* magic, Shape2d shape) {
  return std::string(magic) + "\n" + std::to_string(shape.cols) + " " + std::to_string(shape.rows) +
         "\n";
}

// Plain-text raster: one line per row at most, lines of at most 70 characters.
void append_plain_rows(Bytes& file, const Bytes& row_major, Shape2d shape, const char* zero,
                       const char* one) {
  const std::string zero_text = zero, one_text = one;
  for (std::uint32_t r = 0; r < shape.rows; ++r) {
    std::size_t line = 0;
    for (std::uint32_t c = 0; c < shape.cols; ++c) {
      const std::string& sample =
          row_major[std::uint64_t{r} * shape.cols + c] ? one_text : zero_text;
      // The 1 is the space before the sample. With "0" and "1", 35 samples take 69 characters and
      // the next would make 71, so it starts a new line; with "255", 17 samples take 67 and the
      // next would again make 71.
      if (line + sample.size() + 1 > 70) {
        file.push_back('\n');
        line = 0;
      } else if (line > 0) {
        file.push_back(' ');
        ++line;
      }
      file.insert(file.end(), sample.begin(), sample.end());
      line += sample.size();
    }
    file.push_back('\n');
  }
}

}  // namespace

Image decode_pbm(const Bytes& file) {
  PnmReader reader(file, "PBM");
  const char kind = reader.magic();
  if (kind != '1' && kind != '4') reader.fail("not P1 or P4");
  const Header header = read_size(reader, "PBM");
  Bytes rows(header.count);
  if (kind == '1') {
    for (auto& b : rows) {
      // The limit of 1 makes any digit above it an error, so the stored bytes are 0 or 1.
      b = static_cast<unsigned char>(reader.plain_sample(true, 1));
    }
    reader.end_of_plain_raster();
  } else {
    // Each row fills whole bytes, most significant bit first; padding bits are ignored.
    const std::uint64_t row_bytes = (std::uint64_t{header.shape.cols} + 7) / 8;
    // end_of_header also advances the reader, so this must come before raster(). Rows are padded
    // separately: 10 columns take 2 bytes, and column 9 is found in the second byte by shifting
    // right by 7 - 1 = 6.
    expect_raster_bytes(reader, reader.end_of_header(), row_bytes * header.shape.rows);
    const unsigned char* raster = reader.raster();
    for (std::uint64_t r = 0; r < header.shape.rows; ++r)
      for (std::uint64_t c = 0; c < header.shape.cols; ++c)
        rows[r * header.shape.cols + c] = (raster[r * row_bytes + c / 8] >> (7 - c % 8)) & 1;
  }
  return from_rows(std::move(rows), header.shape, kind == '1');
}

Image decode_pgm(const Bytes& file) {
  PnmReader reader(file, "PGM");
  const char kind = reader.magic();
  if (kind != '2' && kind != '5') reader.fail("not P2 or P5");
  const Header header = read_size(reader, "PGM");
  // Read for both kinds, since it bounds the samples and, in the raw form, also sets their width.
  const std::uint64_t maxval = reader.header_number("maxval", 65535);
  Bytes rows(header.count);
  if (kind == '2') {
    for (auto& b : rows) {
      b = reader.plain_sample(false, static_cast<std::uint32_t>(maxval)) != 0;
    }
    reader.end_of_plain_raster();
  } else {
    // One byte per sample up to maxval 255, else two, most significant first.
    const std::uint64_t sample_bytes = maxval < 256 ? 1 : 2;
    expect_raster_bytes(reader, reader.end_of_header(), header.count * sample_bytes);
    const unsigned char* raster = reader.raster();
    for (std::uint64_t i = 0; i < header.count; ++i) {
      // The bytes 01 2C (hex) combine to 0x012C = 300, which is then compared with maxval.
      const std::uint32_t sample =
          sample_bytes == 1 ? raster[i] : (std::uint32_t{raster[2 * i]} << 8) | raster[2 * i + 1];
      if (sample > maxval) reader.fail("sample out of range");
      rows[i] = sample != 0;
    }
  }
  return from_rows(std::move(rows), header.shape, kind == '2');
}

Bytes encode_pbm(const Image& image) {
  const Shape2d shape = two_dimensional_shape(image.size, "PBM");
  const Bytes rows = column_major_to_c_order(image.data, image.size);
  const std::string header = header_text(image.style.plain_text ? "P1" : "P4", shape);
  Bytes file(header.begin(), header.end());
  if (image.style.plain_text) {
    append_plain_rows(file, rows, shape, "0", "1");
    return file;
  }
  const std::uint64_t row_bytes = (std::uint64_t{shape.cols} + 7) / 8;
  const std::size_t raster = file.size();
  // The zero fill matters, because the loop only sets bits for true elements; false elements and
  // the padding at row ends keep the 0.
  file.resize(raster + row_bytes * shape.rows, 0);
  for (std::uint64_t r = 0; r < shape.rows; ++r)
    for (std::uint64_t c = 0; c < shape.cols; ++c)
      if (rows[r * shape.cols + c]) file[raster + r * row_bytes + c / 8] |= 0x80 >> (c % 8);
  return file;
}

Bytes encode_pgm(const Image& image) {
  const Shape2d shape = two_dimensional_shape(image.size, "PGM");
  const Bytes rows = column_major_to_c_order(image.data, image.size);
  // PGM needs maxval as a third header line. Since 255 is below 256, a raw sample takes one byte.
  const std::string header = header_text(image.style.plain_text ? "P2" : "P5", shape) + "255\n";
  Bytes file(header.begin(), header.end());
  if (image.style.plain_text) {
    append_plain_rows(file, rows, shape, "0", "255");
    return file;
  }
  for (unsigned char b : rows) file.push_back(b ? 255 : 0);
  return file;
}

}  // namespace morphop

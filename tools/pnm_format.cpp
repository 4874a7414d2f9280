/*
 * Parses PBM and PGM bytes into a logical image and writes such images back, with one image in the
 * file per plane. Decoding runs through decode_images: a PnmReader keeps one forward-moving
 * position in the bytes, and the raster lambda of each format fills the rows handed out by a
 * RowCollector that all planes share. Encoding runs through encode_images, which copies out a band
 * of rows at a time and lets the format's lambda append it. The reader's calls must follow the
 * order of the format: magic number, header numbers, raster, then another_image.
 */
#include "pnm_format.h"

#include <optional>
#include <string>

#include "error.h"
#include "row_collector.h"

namespace morphop {
namespace {

// The six characters that std::isspace accepts in the C locale, whatever locale the program has
// set.
bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}

// Reads the headers and the plain-text rasters of the images of a PNM file.
class PnmReader {
 public:
  PnmReader(ByteView file, const char* format) : file_(file), format_(format) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw Error(std::string(format_) + " file: " + what);
  }

  // "P" and one digit, which is returned.
  char magic() {
    // pos_ never passes the end of the file, so the subtraction cannot wrap. Fewer than two bytes
    // left, none included, is an error.
    if (file_.size() - pos_ < 2 || file_[pos_] != 'P') fail("missing magic number");
    pos_ += 2;
    return static_cast<char>(file_[pos_ - 1]);
  }

  // Whitespace and comments, at least one character of them, then a decimal
  // number in [1, max].
  std::uint64_t header_number(const char* name, std::uint64_t max) {
    // The old position tells whether there was a separator: "P12 3" is malformed because the width
    // touches the magic number. At the end of the file the truncation message is given instead.
    const std::size_t before = pos_;
    skip_space_and_comments();
    if (pos_ == before && pos_ < file_.size()) fail(std::string("malformed ") + name);
    if (pos_ == file_.size()) fail(std::string("truncated header, no ") + name);
    if (!is_digit(file_[pos_])) fail(std::string("malformed ") + name);
    std::uint64_t value = 0;
    // The limit is tested after every digit, so a long run of digits fails early instead of
    // overflowing: with a max of 65535, "65536000" stops at 65536. Leading zeros are accepted,
    // "007" being 7, and a number of zeros alone fails below.
    while (pos_ < file_.size() && is_digit(file_[pos_])) {
      value = value * 10 + (file_[pos_++] - '0');
      if (value > max) fail(std::string(name) + " out of range");
    }
    if (value == 0) fail(std::string(name) + " out of range");
    return value;
  }

  // The single whitespace character that ends the header of a raw image,
  // then `bytes` of raster, which are returned and skipped.
  const unsigned char* raw_raster(std::uint64_t bytes) {
    // Exactly one character is skipped and no comment is allowed here, because the next byte is
    // already raster and may itself have the value of a space or '#'.
    if (pos_ == file_.size()) fail("truncated header");
    if (!is_space(file_[pos_])) fail("malformed header");
    ++pos_;
    // Compares with the bytes left instead of adding to pos_, so that a huge `bytes` cannot wrap
    // around and pass. The pointer returned lies inside the file view; nothing is copied.
    if (file_.size() - pos_ < bytes) fail("truncated raster");
    const unsigned char* raster = file_.data() + pos_;
    pos_ += bytes;
    return raster;
  }

  // A plain-text sample after optional whitespace and comments: one digit
  // for PBM, which needs no separators, or a decimal number of at most `max`.
  std::uint32_t plain_sample(bool single_digit, std::uint32_t max) {
    skip_space_and_comments();
    if (pos_ == file_.size()) fail("truncated raster");
    if (!is_digit(file_[pos_])) fail("malformed raster");
    std::uint32_t value = 0;
    // With `single_digit`, "101" is three samples; without it, one sample of 101. The callers pass
    // a `max` of at most 65535, so the value before the next digit is small enough for 32 bits.
    do {
      value = value * 10 + (file_[pos_++] - '0');
      if (value > max) fail("sample out of range");
    } while (!single_digit && pos_ < file_.size() && is_digit(file_[pos_]));
    return value;
  }

  // After a raster, whitespace and comments may end the file or lead to the
  // next image.
  bool another_image() {
    // Returns true with pos_ still on the 'P', which is where the next call of magic needs it.
    skip_space_and_comments();
    if (pos_ == file_.size()) return false;
    if (file_[pos_] != 'P') fail("unexpected data after the raster");
    return true;
  }

 private:
  void skip_space_and_comments() {
    // A comment runs up to its line end, which the next pass takes as whitespace; without a line
    // end it runs to the end of the file.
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

  ByteView file_;
  const char* format_;
  std::size_t pos_ = 0;
};

// Reads every image of the file; `read_raster(reader, plain, collector)`
// reads what follows the width and height of one.
template <typename ReadRaster>
Image decode_images(ByteView file, const char* format, char plain, char raw,
                    const ReadOptions& options, ReadRaster read_raster) {
  // Declared ahead of the collector, which keeps a pointer to these characters for its own error
  // messages.
  const std::string what = std::string(format) + " file";
  PnmReader reader(file, format);
  std::optional<RowCollector> collector;
  bool plain_text = false;
  do {
    const char kind = reader.magic();
    if (kind != plain && kind != raw) reader.fail(std::string("not P") + plain + " or P" + raw);
    const std::uint64_t cols = reader.header_number("width", kMaxElements);
    const std::uint64_t rows = reader.header_number("height", kMaxElements);
    // The first image fixes the size and the plain-text style of the result. Later ones may switch
    // between plain and raw but must match in size, since they become planes of one volume.
    if (!collector) {
      collector.emplace(rows, cols, what.c_str(), options);
      plain_text = kind == plain;
    } else if (rows != collector->rows() || cols != collector->cols()) {
      reader.fail("images of different sizes in one file");
    }
    // read_raster has to take exactly rows() rows from the collector, otherwise the next
    // begin_plane or the final finish throws.
    collector->begin_plane();
    read_raster(reader, kind == plain, *collector);
  } while (reader.another_image());
  Image image = collector->finish();
  image.style.plain_text = plain_text;
  return image;
}

// The width comes first: 2 rows by 3 columns with "P4" give the lines "P4" and "3 2". In a raw PBM
// the last newline is also the single whitespace character that raw_raster expects.
std::string header_text(const char* magic, Shape2d shape) {
  return std::string(magic) + "\n" + std::to_string(shape.cols) + " " + std::to_string(shape.rows) +
         "\n";
}

// Plain-text raster: one line per row at most, lines of at most 70 characters.
void append_plain_rows(Bytes& file, const unsigned char* rows, std::uint32_t count,
                       std::uint32_t cols, const std::string& zero, const std::string& one) {
  for (std::uint32_t r = 0; r < count; ++r) {
    std::size_t line = 0;
    for (std::uint32_t c = 0; c < cols; ++c) {
      const std::string& sample = rows[std::uint64_t{r} * cols + c] ? one : zero;
      // The 1 stands for the space ahead of the sample. One-character samples fit 35 to a line, 69
      // characters, since a 36th would make 71; samples of "255" fit 17, 67 characters. The line
      // break replaces the space, so no line starts or ends with one.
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

// One header per plane, then its rows as `append_rows(file, rows, count, cols)`
// writes them, a band at a time.
template <typename AppendRows>
Bytes encode_images(const Image& image, const char* format, const std::string& header_end,
                    const char* magic, AppendRows append_rows) {
  const Planes planes = planes_shape(image.size, format);
  const Shape2d shape = planes.plane;
  Bytes file;
  // Sized for the largest band and reused. The last band of a plane may fill only the first count
  // * cols elements, which is why append_rows is told the count.
  Bytes band(std::uint64_t{std::min(kBandRows, shape.rows)} * shape.cols);
  for (std::uint32_t p = 0; p < planes.count; ++p) {
    // Every plane repeats the whole header; `header_end` is the maxval line of PGM and empty for
    // PBM.
    const std::string header = header_text(magic, shape) + header_end;
    file.insert(file.end(), header.begin(), header.end());
    for (std::uint32_t first = 0; first < shape.rows; first += kBandRows) {
      const std::uint32_t count = std::min(kBandRows, shape.rows - first);
      copy_rows(image, shape, p, first, count, band.data());
      append_rows(file, band.data(), count, shape.cols);
    }
  }
  return file;
}

}  // namespace

Image decode_pbm(ByteView file, const ReadOptions& options) {
  return decode_images(file, "PBM", '1', '4', options,
                       [](PnmReader& reader, bool plain, RowCollector& out) {
                         const std::uint64_t cols = out.cols();
                         if (plain) {
                           for (std::uint32_t r = 0; r < out.rows(); ++r) {
                             unsigned char* row = out.next_row();
                             for (std::uint64_t c = 0; c < cols; ++c)
                               row[c] = static_cast<unsigned char>(reader.plain_sample(true, 1));
                           }
                           return;
                         }
                         // Each row fills whole bytes, most significant bit first; padding bits are
                         // ignored.
                         const std::uint64_t row_bytes = (cols + 7) / 8;
                         const unsigned char* raster = reader.raw_raster(row_bytes * out.rows());
                         for (std::uint64_t r = 0; r < out.rows(); ++r) {
                           const unsigned char* packed = raster + r * row_bytes;
                           unsigned char* row = out.next_row();
                           for (std::uint64_t c = 0; c < cols; ++c)
                             row[c] = (packed[c / 8] >> (7 - c % 8)) & 1;
                         }
                       });
}

Image decode_pgm(ByteView file, const ReadOptions& options) {
  return decode_images(
      file, "PGM", '2', '5', options, [](PnmReader& reader, bool plain, RowCollector& out) {
        const std::uint64_t cols = out.cols();
        // The maxval still belongs to the header, so it is read before a raster of either kind.
        const auto maxval = static_cast<std::uint32_t>(reader.header_number("maxval", 65535));
        if (plain) {
          for (std::uint32_t r = 0; r < out.rows(); ++r) {
            unsigned char* row = out.next_row();
            for (std::uint64_t c = 0; c < cols; ++c)
              row[c] = reader.plain_sample(false, maxval) != 0;
          }
          return;
        }
        // One byte per sample up to maxval 255, else two, most significant first.
        const std::uint64_t sample_bytes = maxval < 256 ? 1 : 2;
        const unsigned char* raster = reader.raw_raster(cols * out.rows() * sample_bytes);
        for (std::uint64_t r = 0; r < out.rows(); ++r) {
          const unsigned char* samples = raster + r * cols * sample_bytes;
          unsigned char* row = out.next_row();
          for (std::uint64_t c = 0; c < cols; ++c) {
            // With a maxval of 1000, the bytes 1 and 44 make 1 * 256 + 44 = 300, which is true.
            // Two bytes can also hold values above 1000, hence the range check that plain_sample
            // does for text.
            const std::uint32_t sample =
                sample_bytes == 1 ? samples[c]
                                  : (std::uint32_t{samples[2 * c]} << 8) | samples[2 * c + 1];
            if (sample > maxval) reader.fail("sample out of range");
            row[c] = sample != 0;
          }
        }
      });
}

Bytes encode_pbm(const Image& image) {
  if (image.style.plain_text) {
    return encode_images(
        image, "PBM", "", "P1",
        [](Bytes& file, const unsigned char* rows, std::uint32_t count, std::uint32_t cols) {
          append_plain_rows(file, rows, count, cols, "0", "1");
        });
  }
  return encode_images(
      image, "PBM", "", "P4",
      [](Bytes& file, const unsigned char* rows, std::uint32_t count, std::uint32_t cols) {
        const std::uint64_t row_bytes = (std::uint64_t{cols} + 7) / 8;
        for (std::uint64_t r = 0; r < count; ++r) {
          const std::size_t start = file.size();
          // The new bytes start as zero, so only true elements need their bit set and the padding
          // of the row stays zero. Column 9 sets 0x80 >> 1 = 0x40 in the second byte, the bit
          // decode_pbm reads for it.
          file.resize(start + row_bytes, 0);
          for (std::uint64_t c = 0; c < cols; ++c)
            if (rows[r * cols + c]) file[start + c / 8] |= 0x80 >> (c % 8);
        }
      });
}

Bytes encode_pgm(const Image& image) {
  if (image.style.plain_text) {
    return encode_images(
        image, "PGM", "255\n", "P2",
        [](Bytes& file, const unsigned char* rows, std::uint32_t count, std::uint32_t cols) {
          append_plain_rows(file, rows, count, cols, "0", "255");
        });
  }
  return encode_images(
      image, "PGM", "255\n", "P5",
      [](Bytes& file, const unsigned char* rows, std::uint32_t count, std::uint32_t cols) {
        const std::uint64_t n = std::uint64_t{count} * cols;
        for (std::uint64_t i = 0; i < n; ++i) file.push_back(rows[i] ? 255 : 0);
      });
}

}  // namespace morphop

/*
 * Converts between the bytes of an NPY file and an Image whose elements are 0 or 1 in column-major
 * order. Decoding checks the magic string, version and header length, passes the header text to a
 * small hand-written parser, then checks the dtype and shape and requires the remaining bytes to
 * match the element count exactly. Encoding builds such a header as text, pads it and appends the
 * elements. In both directions a C-order array is rearranged, while a Fortran-order one already
 * has the image's layout. Problems found here in the input go through fail, which throws Error.
 */
#include "npy_format.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"

namespace morphop {
namespace {

constexpr std::string_view kMagic = "\x93NUMPY";

[[noreturn]] void fail(const std::string& what) {
  throw Error("NPY file: " + what);
}

// The header is a Python dict literal such as
//   {'descr': '|u1', 'fortran_order': False, 'shape': (3, 4), }
// with exactly these three keys, then spaces and a newline.
class HeaderParser {
 public:
  explicit HeaderParser(std::string_view text) : text_(text) {}

  struct Fields {
    std::string descr;
    bool fortran_order;
    std::vector<std::uint64_t> shape;
  };

  // Keys may come in any order. The optionals record which have been seen, so a second 'shape'
  // misses its branch and ends in the failure at the bottom of the chain.
  Fields parse() {
    std::optional<std::string> descr;
    std::optional<bool> fortran_order;
    std::optional<std::vector<std::uint64_t>> shape;
    expect('{');
    while (!accept('}')) {
      const std::string key = string_literal();
      expect(':');
      if (key == "descr" && !descr) {
        descr = string_literal();
      } else if (key == "fortran_order" && !fortran_order) {
        fortran_order = boolean();
      } else if (key == "shape" && !shape) {
        shape = tuple();
      } else {
        fail("unexpected or repeated key '" + key + "' in header");
      }
      // The comma after the last entry may be absent, but then only the closing brace can follow.
      if (!accept(',')) {
        expect('}');
        break;
      }
    }
    skip_spaces();
    // The newline must be the last character of the header. The size test comes first, so that
    // text_[pos_] is not read when the text is already used up.
    if (pos_ + 1 != text_.size() || text_[pos_] != '\n') fail("malformed header end");
    if (!descr || !fortran_order || !shape) fail("header lacks descr, fortran_order or shape");
    return {*descr, *fortran_order, *shape};
  }

 private:
  void skip_spaces() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  // Consumes c only when it is the next character after spaces. On a mismatch only the spaces are
  // consumed, so the caller can try another token at the same place.
  bool accept(char c) {
    skip_spaces();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!accept(c)) fail(std::string("malformed header, expected '") + c + "'");
  }
  std::string string_literal() {
    skip_spaces();
    if (pos_ >= text_.size() || (text_[pos_] != '\'' && text_[pos_] != '"'))
      fail("malformed header, expected a string");
    const char quote = text_[pos_++];
    // The string runs to the next quote of the same kind; a backslash is an ordinary character
    // here.
    const std::size_t end = text_.find(quote, pos_);
    if (end == std::string_view::npos) fail("malformed header, unterminated string");
    std::string value(text_.substr(pos_, end - pos_));
    pos_ = end + 1;
    return value;
  }
  bool boolean() {
    skip_spaces();
    for (const auto& [word, value] : {std::pair{"True", true}, std::pair{"False", false}}) {
      // pos_ stays within the text's size, so substr cannot throw; near the end it gives a shorter
      // piece that matches neither word.
      if (text_.substr(pos_, std::strlen(word)) == word) {
        pos_ += std::strlen(word);
        return value;
      }
    }
    fail("malformed header, fortran_order is not True or False");
  }
  // A tuple of non-negative integers; one element needs its trailing comma,
  // as in Python.
  std::vector<std::uint64_t> tuple() {
    expect('(');
    std::vector<std::uint64_t> values;
    bool trailing_comma = false;
    while (!accept(')')) {
      values.push_back(integer());
      trailing_comma = accept(',');
      if (!trailing_comma) {
        expect(')');
        break;
      }
    }
    // An empty tuple passes and gives a shape without dimensions; (3, 4) and (3, 4,) are both
    // accepted as well.
    if (values.size() == 1 && !trailing_comma) fail("malformed shape");
    return values;
  }
  std::uint64_t integer() {
    skip_spaces();
    if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') fail("malformed shape");
    std::uint64_t value = 0;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') {
      value = value * 10 + (text_[pos_++] - '0');
      // Testing after each digit, not once at the end, keeps a long run of digits from wrapping
      // around 64 bits and passing as a small number.
      if (value > kMaxElements) fail("a dimension of 2^32 or more");
    }
    return value;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// NumPy's spellings of one-byte unsigned integers and of bools.
// A one-byte type has no byte order, so any of NumPy's order marks may precede it.
bool is_one_byte_type(const std::string& descr, std::initializer_list<const char*> codes) {
  // At most one order mark is dropped: "|u1" and "<u1" both become "u1", while "B" is compared as
  // it stands.
  const std::string code = !descr.empty() && std::string("|<>=").find(descr[0]) != std::string::npos
                               ? descr.substr(1)
                               : descr;
  for (const char* c : codes)
    if (code == c) return true;
  return false;
}
bool is_uint8(const std::string& descr) {
  return is_one_byte_type(descr, {"u1", "B"});
}
bool is_bool(const std::string& descr) {
  return is_one_byte_type(descr, {"b1", "?"});
}

// Goes from the last byte down to the first, so bytes 0x76 0x00 give 0x76, or 118. The caller
// makes sure that the bytes lie within the file; more than four would not fit the result.
std::uint32_t little_endian(ByteView file, std::size_t at, std::size_t bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = bytes; i-- > 0;) value = (value << 8) | file[at + i];
  return value;
}

}  // namespace

Image decode_npy(ByteView file, const ReadOptions& options) {
  // Ten bytes cover the magic string, the two version bytes and the shorter header length, so the
  // reads of file[6] and of a version 1 length stay in bounds.
  if (file.size() < 10 || std::string_view(reinterpret_cast<const char*>(file.data()), 6) != kMagic)
    fail("missing magic string");
  // Version 1 has a two-byte header length, versions 2 and 3 a four-byte one.
  const unsigned major = file[6];
  if (major < 1 || major > 3) fail("unsupported version " + std::to_string(major));
  const std::size_t length_bytes = major == 1 ? 2 : 4;
  const std::size_t header_start = 8 + length_bytes;
  // The longer length field ends at byte 12, which the ten-byte test above does not cover.
  if (file.size() < header_start) fail("truncated header");
  const std::uint64_t header_length = little_endian(file, 8, length_bytes);
  // Subtracting from the file size, which the test above keeps from wrapping, avoids a sum that
  // could overflow.
  if (file.size() - header_start < header_length) fail("truncated header");
  const std::string_view text(reinterpret_cast<const char*>(file.data()) + header_start,
                              header_length);
  const HeaderParser::Fields fields = HeaderParser(text).parse();
  const bool bool_dtype = is_bool(fields.descr);
  if (!bool_dtype && !is_uint8(fields.descr))
    fail("dtype '" + fields.descr + "' is neither uint8 nor bool");

  Image image;
  image.size = checked_sizes(fields.shape, "NPY file", options.max_pixels);
  image.style.fortran_order = fields.fortran_order;
  image.style.bool_dtype = bool_dtype;
  const std::uint64_t count = element_count(image.size);
  const std::size_t data_start = header_start + header_length;
  // Each element takes one byte, so the count is also the expected length of the data.
  if (file.size() - data_start < count) fail("truncated data");
  if (file.size() - data_start > count) fail("unexpected data after the array");
  Bytes data(file.begin() + static_cast<std::ptrdiff_t>(data_start), file.end());
  // Turns every nonzero byte into 1, so a uint8 value of 255 becomes 1.
  for (auto& b : data) b = b != 0;
  image.data = fields.fortran_order ? std::move(data) : c_order_to_column_major(data, image.size);
  return image;
}

Bytes encode_npy(const Image& image) {
  std::string header = std::string("{'descr': '") + (image.style.bool_dtype ? "|b1" : "|u1") +
                       "', 'fortran_order': " + (image.style.fortran_order ? "True" : "False") +
                       ", 'shape': (";
  for (std::uint32_t n : image.size) header += std::to_string(n) + ", ";
  // Cuts the separator after the last size: "(3, 4, " becomes "(3, 4", and "(3, " loses only its
  // space. An image without dimensions keeps the bare "(".
  if (image.size.size() > 1) header.resize(header.size() - 2);  // (3,) keeps its comma
  if (image.size.size() == 1) header.pop_back();
  header += "), }";
  // Version 1 unless the header outgrows its two-byte length; NumPy pads the
  // whole preamble to a multiple of 64 bytes with spaces before the newline.
  const bool version1 = header.size() + 12 < 65536;
  const std::size_t preamble = version1 ? 10 : 12;
  // For a C-order uint8 array of shape (3, 4) the text has 59 characters; with 10 bytes before it
  // and the newline that is 70, so 58 spaces bring the total to 128. The outer remainder adds
  // nothing when the total is already a multiple of 64.
  header.append((64 - (preamble + header.size() + 1) % 64) % 64, ' ');
  header += '\n';

  Bytes file(kMagic.begin(), kMagic.end());
  file.push_back(version1 ? 1 : 2);
  file.push_back(0);
  // The length field is what the preamble has beyond the magic string and version: two or four
  // bytes, lowest first. It must be taken after padding, since it counts the spaces and the
  // newline.
  for (std::size_t i = 0; i < preamble - 8; ++i)
    file.push_back(static_cast<unsigned char>(header.size() >> (8 * i)));
  file.insert(file.end(), header.begin(), header.end());
  const Bytes data =
      image.style.fortran_order ? image.data : column_major_to_c_order(image.data, image.size);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

}  // namespace morphop

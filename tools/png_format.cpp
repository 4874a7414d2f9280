/*
 * Decodes PNG data from memory into an Image and encodes images or gray pixels back into PNG data.
 * Reading goes from the header to a PixelDecoder chosen for the color type, then through the rows
 * into a RowCollector, and last to the end chunk. Rows are read one at a time unless the image is
 * interlaced, which needs all of them in memory together. Both encoders end in encode_gray, one
 * with packed bits and the other with whole bytes. Calls that may fail inside libpng are wrapped
 * in small functions that return false, and their callers then throw.
 */
#include "png_format.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "error.h"
#include "pixel_decoder.h"
#include "row_collector.h"

namespace morphop {
namespace {

// Deflate's largest expansion: a compressed byte never stands for more.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// libpng reports errors by longjmp. The functions that call setjmp below hold
// only trivially destructible locals, so the jump skips no destructor; the
// message is kept here and turned into an Error after the jump.
struct ErrorSink {
  char message[256] = "";
};

// libpng requires that an error handler does not return. The jump goes to the setjmp made last for
// this png, so a wrapper must have made one and still be running. A message that is too long is
// cut to fit.
void on_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(png, 1);
}

// Without a handler of its own, libpng would print warnings to standard error.
void on_warning(png_structp, png_const_charp) {}

struct MemoryReader {
  ByteView file;
  std::size_t pos;
};

void read_from_memory(png_structp png, png_bytep data, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  // pos never passes the file's size, so the subtraction cannot wrap. png_error does not return,
  // so the copy runs only when enough bytes are left.
  if (reader->file.size() - reader->pos < length) png_error(png, "truncated file");
  std::memcpy(data, reader->file.data() + reader->pos, length);
  reader->pos += length;
}

// Owns the read structures for the length of one decode.
class ReadSession {
 public:
  ReadSession() {
    png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, &sink_, on_error, on_warning);
    if (png_ != nullptr) info_ = png_create_info_struct(png_);
    if (info_ == nullptr) throw std::bad_alloc();
  }
  ~ReadSession() { png_destroy_read_struct(&png_, &info_, nullptr); }
  // A copy would destroy the same structures a second time, and libpng holds the address of this
  // object's sink_.
  ReadSession(const ReadSession&) = delete;
  ReadSession& operator=(const ReadSession&) = delete;

  png_structp png() { return png_; }
  png_infop info() { return info_; }
  [[noreturn]] void fail() { throw Error(std::string("PNG file: ") + sink_.message); }

 private:
  ErrorSink sink_;
  png_structp png_ = nullptr;
  png_infop info_ = nullptr;
};

// The header as stored: morphop reads the samples untransformed, so that a
// row costs what the file's own row costs.
struct ReadLayout {
  png_uint_32 width, height;
  int bit_depth, color_type;
  bool interlaced;
  std::size_t row_bytes;
  // Points into libpng's info structure, so it may be used only while the session lives.
  png_colorp palette;
  int palette_entries;
};

// Reads the header. Returns false after a libpng error.
bool read_header(ReadSession& session, MemoryReader* source, ReadLayout* layout) {
  png_structp png = session.png();
  png_infop info = session.info();
  // Each wrapper sets its own jump target, because one set by a function that has returned may no
  // longer be used.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, source, read_from_memory);
  png_read_info(png, info);
  // Returns the number of passes, 7 for an interlaced image and 1 otherwise. It has to be called
  // before png_read_update_info, which settles the row layout.
  layout->interlaced = png_set_interlace_handling(png) > 1;
  png_read_update_info(png, info);
  layout->width = png_get_image_width(png, info);
  layout->height = png_get_image_height(png, info);
  layout->bit_depth = png_get_bit_depth(png, info);
  layout->color_type = png_get_color_type(png, info);
  layout->row_bytes = png_get_rowbytes(png, info);
  layout->palette = nullptr;
  layout->palette_entries = 0;
  if (layout->color_type == PNG_COLOR_TYPE_PALETTE)
    png_get_PLTE(png, info, &layout->palette, &layout->palette_entries);
  return true;
}

// Alpha and a transparency table are not color samples; a palette entry is
// true when it is not black.
PixelDecoder pixel_decoder(const ReadLayout& layout) {
  const auto bits = static_cast<unsigned>(layout.bit_depth);
  switch (layout.color_type) {
    case PNG_COLOR_TYPE_PALETTE: {
      // There is one entry for each value the bits can hold, as PixelDecoder demands. With 4 bits
      // and a palette of 3 colors, entries 3 to 15 stay false.
      std::vector<unsigned char> true_values(std::size_t{1} << bits, 0);
      for (int i = 0; i < layout.palette_entries && i < static_cast<int>(true_values.size()); ++i) {
        const png_color& color = layout.palette[i];
        true_values[i] = color.red != 0 || color.green != 0 || color.blue != 0;
      }
      return PixelDecoder(bits, 1, 1, std::move(true_values));
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      // Gray comes first and alpha second, so counting one color sample out of two leaves alpha
      // out.
      return PixelDecoder(bits, 2, 1);
    case PNG_COLOR_TYPE_RGB:
      return PixelDecoder(bits, 3, 3);
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return PixelDecoder(bits, 4, 3);
    default:
      return PixelDecoder(bits, 1, 1);
  }
}

bool read_row(ReadSession& session, png_bytep row) {
  png_structp png = session.png();
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_row(png, row, nullptr);
  return true;
}

bool read_all_rows(ReadSession& session, png_bytep* rows) {
  png_structp png = session.png();
  if (setjmp(png_jmpbuf(png))) return false;
  // Runs all the interlace passes itself, returning to the same row buffers each time.
  png_read_image(png, rows);
  return true;
}

bool read_end(ReadSession& session) {
  png_structp png = session.png();
  if (setjmp(png_jmpbuf(png))) return false;
  // Reads the chunks after the pixels up to the end chunk. This also moves the reader's position
  // there, which the test for trailing data in decode_png relies on.
  png_read_end(png, nullptr);
  return true;
}

struct MemoryWriter {
  Bytes* file;
  // Lets encode_gray report a failed allocation as bad_alloc instead of an Error with libpng's
  // message.
  bool out_of_memory;
};

void write_to_memory(png_structp png, png_bytep data, png_size_t length) {
  auto* writer = static_cast<MemoryWriter*>(png_get_io_ptr(png));
  try {
    writer->file->insert(writer->file->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    // An exception must not unwind through libpng's C frames.
    writer->out_of_memory = true;
    png_error(png, "out of memory");
  }
}

// Nothing is buffered, but the function is still needed: given null, libpng may use its own flush,
// which takes the io pointer for a FILE.
void flush_memory(png_structp) {}

bool write_rows(png_structp png, png_infop info, MemoryWriter* sink, std::uint32_t width,
                std::uint32_t height, int bit_depth, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, sink, write_to_memory, flush_memory);
  png_set_IHDR(png, info, width, height, bit_depth, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

// Gray PNG of `bit_depth` 1 or 8 from packed rows of `row_bytes` each.
// libpng copies each row before it transforms it, so the rows stay unchanged.
Bytes encode_gray(const Bytes& packed, std::size_t row_bytes, std::uint32_t width,
                  std::uint32_t height, int bit_depth) {
  // libpng takes an array of pointers to non-const rows. They point into `packed`, so nothing is
  // copied here.
  std::vector<png_bytep> rows(height);
  for (std::uint32_t r = 0; r < height; ++r)
    rows[r] = const_cast<png_bytep>(packed.data() + r * row_bytes);
  Bytes file;
  MemoryWriter sink{&file, false};
  ErrorSink errors;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, on_error, on_warning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  const bool created = info != nullptr;
  const bool written =
      created && write_rows(png, info, &sink, width, height, bit_depth, rows.data());
  // Comes before the throws below, so the structures are freed after a failure too.
  png_destroy_write_struct(&png, &info);
  // Tested first, because running out of memory also leaves `written` false.
  if (sink.out_of_memory || !created) throw std::bad_alloc();
  if (!written) throw Error(std::string("PNG encoding: ") + errors.message);
  return file;
}

}  // namespace

Image decode_png(ByteView file, const ReadOptions& options) {
  // The size is tested first because png_sig_cmp reads eight bytes.
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) {
    throw Error("PNG file: missing PNG signature");
  }
  ReadSession session;
  MemoryReader source{file, 0};
  ReadLayout layout{};
  if (!read_header(session, &source, &layout)) session.fail();
  RowCollector collector(layout.height, layout.width, "PNG file", options);
  collector.begin_plane();
  // The palette is turned into the decoder's own table here, while the session still holds it.
  const PixelDecoder pixels = pixel_decoder(layout);
  if (layout.interlaced) {
    // The passes fill every row in turn, so the whole image is decoded at
    // once; first make sure the file can hold it.
    const std::uint64_t raw_bytes = std::uint64_t{layout.row_bytes + 1} * layout.height;
    // raw_bytes counts one filter byte for each row. For 1,000,000 raw bytes the quotient is 968,
    // so a file of 967 bytes or fewer is refused before the large buffer is allocated.
    if (raw_bytes / kMaxDeflateRatio > file.size())
      throw Error("PNG file: too short for an interlaced image of " + std::to_string(raw_bytes) +
                  " bytes");
    Bytes packed(layout.row_bytes * layout.height);
    std::vector<png_bytep> rows(layout.height);
    for (png_uint_32 r = 0; r < layout.height; ++r) rows[r] = packed.data() + r * layout.row_bytes;
    if (!read_all_rows(session, rows.data())) session.fail();
    for (png_uint_32 r = 0; r < layout.height; ++r)
      pixels.decode(rows[r], layout.width, collector.next_row());
  } else {
    // One buffer serves every row, so the packed data in memory never exceeds a single row.
    Bytes row(layout.row_bytes);
    for (png_uint_32 r = 0; r < layout.height; ++r) {
      if (!read_row(session, row.data())) session.fail();
      pixels.decode(row.data(), layout.width, collector.next_row());
    }
  }
  if (!read_end(session)) session.fail();
  // This must follow read_end, since only then has the reader passed the end chunk.
  if (source.pos != file.size()) throw Error("PNG file: unexpected data after the end chunk");
  return collector.finish();
}

Bytes encode_png(const Image& image) {
  const Shape2d shape = two_dimensional_shape(image.size, "PNG");
  const std::uint64_t cols = shape.cols;
  // Rows start on a byte, so 10 columns take 2 bytes.
  const std::size_t row_bytes = (cols + 7) / 8;
  // Starts out all black; the loop below only sets bits for true elements, which also leaves the
  // padding bits at the end of a row zero.
  Bytes packed(row_bytes * shape.rows, 0);
  // Holds a limited number of rows at one byte per element, so the image is never unpacked as a
  // whole. A lower image gets a smaller buffer.
  Bytes band(std::min(kBandRows, shape.rows) * cols);
  for (std::uint32_t first = 0; first < shape.rows; first += kBandRows) {
    // The last band may be shorter than the others.
    const std::uint32_t count = std::min(kBandRows, shape.rows - first);
    copy_rows(image, shape, 0, first, count, band.data());
    for (std::uint64_t r = 0; r < count; ++r) {
      unsigned char* row = packed.data() + (first + r) * row_bytes;
      // The leftmost pixel is the highest bit: column 10 sets 0x80 >> 2, or 0x20, in byte 1.
      for (std::uint64_t c = 0; c < cols; ++c)
        if (band[r * cols + c]) row[c / 8] |= 0x80 >> (c % 8);
    }
  }
  return encode_gray(packed, row_bytes, shape.cols, shape.rows, 1);
}

Bytes encode_gray_png(const Bytes& pixels, std::uint32_t width, std::uint32_t height) {
  // At one byte per pixel the row length equals the width. `pixels` must hold at least width times
  // height bytes, which is not checked here.
  return encode_gray(pixels, width, width, height, 8);
}

}  // namespace morphop

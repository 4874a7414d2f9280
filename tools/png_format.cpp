#include "png_format.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "error.h"

namespace morphop {
namespace {

// libpng reports errors by longjmp. The functions that call setjmp below hold
// only trivially destructible locals, so the jump skips no destructor; the
// message is kept here and turned into an Error after the jump.
struct ErrorSink {
  char message[256] = "";
};

void on_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<ErrorSink*>(png_get_error_ptr(png));
  std::snprintf(sink->message, sizeof sink->message, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

struct MemoryReader {
  const Bytes* file;
  std::size_t pos;
};

void read_from_memory(png_structp png, png_bytep data, png_size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (reader->file->size() - reader->pos < length) png_error(png, "truncated file");
  std::memcpy(data, reader->file->data() + reader->pos, length);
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

struct ReadLayout {
  png_uint_32 width, height;
  std::size_t channels, sample_bytes, row_bytes;
};

// Reads the header and asks libpng for 8- or 16-bit samples without
// palette and without alpha. Returns false after a libpng error.
bool read_header(ReadSession& session, MemoryReader* source, ReadLayout* layout) {
  png_structp png = session.png();
  png_infop info = session.info();
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, source, read_from_memory);
  png_read_info(png, info);
  const int color_type = png_get_color_type(png, info);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
    png_set_expand_gray_1_2_4_to_8(png);
  // Expanding a palette or gray image with a transparency table adds an alpha
  // channel that the color type does not announce.
  if ((color_type & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_strip_alpha(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  layout->width = png_get_image_width(png, info);
  layout->height = png_get_image_height(png, info);
  layout->channels = png_get_channels(png, info);
  layout->sample_bytes = png_get_bit_depth(png, info) / 8;
  layout->row_bytes = png_get_rowbytes(png, info);
  return true;
}

bool read_rows(ReadSession& session, png_bytep* rows) {
  png_structp png = session.png();
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

struct MemoryWriter {
  Bytes* file;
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
  png_destroy_write_struct(&png, &info);
  if (sink.out_of_memory || !created) throw std::bad_alloc();
  if (!written) throw Error(std::string("PNG encoding: ") + errors.message);
  return file;
}

}  // namespace

Image decode_png(const Bytes& file) {
  if (file.size() < 8 || png_sig_cmp(file.data(), 0, 8) != 0) {
    throw Error("PNG file: missing PNG signature");
  }
  ReadSession session;
  MemoryReader source{&file, 0};
  ReadLayout layout{};
  if (!read_header(session, &source, &layout)) session.fail();
  Image image;
  image.size = checked_sizes({layout.height, layout.width}, "PNG file");

  Bytes pixels(layout.row_bytes * layout.height);
  std::vector<png_bytep> rows(layout.height);
  for (png_uint_32 r = 0; r < layout.height; ++r) rows[r] = pixels.data() + r * layout.row_bytes;
  if (!read_rows(session, rows.data())) session.fail();

  const std::size_t pixel_bytes = layout.channels * layout.sample_bytes;
  Bytes row_major(std::uint64_t{layout.width} * layout.height);
  for (png_uint_32 r = 0; r < layout.height; ++r) {
    const unsigned char* row = rows[r];
    for (png_uint_32 c = 0; c < layout.width; ++c) {
      unsigned char any = 0;
      for (std::size_t k = 0; k < pixel_bytes; ++k) any |= row[c * pixel_bytes + k];
      row_major[std::uint64_t{r} * layout.width + c] = any != 0;
    }
  }
  image.data = c_order_to_column_major(row_major, image.size);
  return image;
}

Bytes encode_png(const Image& image) {
  const Shape2d shape = two_dimensional_shape(image.size, "PNG");
  const Bytes rows = column_major_to_c_order(image.data, image.size);
  const std::size_t row_bytes = (std::size_t{shape.cols} + 7) / 8;
  Bytes packed(row_bytes * shape.rows, 0);
  for (std::uint64_t r = 0; r < shape.rows; ++r)
    for (std::uint64_t c = 0; c < shape.cols; ++c)
      if (rows[r * shape.cols + c]) packed[r * row_bytes + c / 8] |= 0x80 >> (c % 8);
  return encode_gray(packed, row_bytes, shape.cols, shape.rows, 1);
}

Bytes encode_gray_png(const Bytes& pixels, std::uint32_t width, std::uint32_t height) {
  return encode_gray(pixels, width, width, height, 8);
}

}  // namespace morphop

/*
 * Reads TIFF pages into a logical image and writes such images as compressed TIFF, entirely in
 * memory. libtiff calls back into a MemoryFile for its input and output, while TiffHandle owns the
 * open file and turns reported errors into exceptions. For each page kept, decode_tiff derives a
 * PageFormat, picks the reader for its layout and sends the rows to one RowCollector shared by the
 * pages. encode_tiff sets the tags of each plane, writes its strips or tiles and then its
 * directory, and must call close to learn whether the last flush worked.
 */
#include "tiff_format.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "error.h"
#include "pixel_decoder.h"
#include "row_collector.h"

namespace morphop {
namespace {

// A guard against a header that claims enormous tiles: real files use tiles
// of at most a few megabytes.
constexpr std::uint64_t kMaxTileBytes = std::uint64_t{64} << 20;
// TIFF requires tile sides that are multiples of 16. A row of 1-bit pixels then also fills whole
// bytes, here 512 / 8 = 64.
constexpr std::uint32_t kTileSide = 512;
// The strip size aimed at, 256 KiB before compression; write_strips turns it into a number of
// rows.
constexpr std::uint64_t kStripBytes = std::uint64_t{1} << 18;

// The first error libtiff reports for one file.
struct Messages {
  std::string error;
};

int on_error(TIFF*, void* user_data, const char*, const char* format, va_list args) {
  auto* messages = static_cast<Messages*>(user_data);
  // Later messages are often mere consequences of the first, so they are dropped. vsnprintf cuts
  // the text at 511 characters. The nonzero result tells libtiff not to call its global handler as
  // well.
  if (messages->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    messages->error = text;
  }
  return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) {
  // Nonzero counts as handled, so the warning is dropped and libtiff's default handler does not
  // print it.
  return 1;
}

// A file in memory that libtiff reads, or writes and reads back.
struct MemoryFile {
  ByteView input;
  // Null while reading. Otherwise it is the caller's buffer being written, and size and data refer
  // to it instead of `input`.
  Bytes* output = nullptr;
  // May lie past the end after a seek: read_memory then delivers 0 bytes, and write_memory first
  // grows the buffer.
  std::uint64_t pos = 0;
  bool out_of_memory = false;

  std::uint64_t size() const { return output != nullptr ? output->size() : input.size(); }
  const unsigned char* data() const { return output != nullptr ? output->data() : input.data(); }
};

MemoryFile& file_of(thandle_t handle) {
  return *static_cast<MemoryFile*>(handle);
}

tmsize_t read_memory(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile& file = file_of(handle);
  if (size < 0 || file.pos >= file.size()) return 0;
  const std::uint64_t n =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(size), file.size() - file.pos);
  std::memcpy(buffer, file.data() + file.pos, n);
  file.pos += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t write_memory(thandle_t handle, void* buffer, tmsize_t size) {
  MemoryFile& file = file_of(handle);
  if (file.output == nullptr || size < 0) return -1;
  const auto n = static_cast<std::uint64_t>(size);
  try {
    // Grows the buffer only when the write passes its end: libtiff also seeks back to fill in
    // offsets in what it has written, and those writes must replace bytes in place.
    if (file.pos + n > file.output->size()) file.output->resize(file.pos + n);
  } catch (const std::bad_alloc&) {
    // An exception must not unwind through libtiff's C frames.
    file.out_of_memory = true;
    return -1;
  }
  std::memcpy(file.output->data() + file.pos, buffer, n);
  file.pos += n;
  return size;
}

toff_t seek_memory(thandle_t handle, toff_t offset, int whence) {
  MemoryFile& file = file_of(handle);
  const std::uint64_t base = whence == SEEK_CUR ? file.pos : whence == SEEK_END ? file.size() : 0;
  file.pos = base + offset;  // unsigned: a negative offset wraps to the position it means
  return file.pos;
}

int close_memory(thandle_t) {
  return 0;
}

toff_t size_of_memory(thandle_t handle) {
  return file_of(handle).size();
}

// A file being read is in memory already; libtiff then decodes from it in place.
int map_memory(thandle_t handle, void** base, toff_t* size) {
  MemoryFile& file = file_of(handle);
  // The output moves in memory when it grows, so no lasting pointer to it can be handed out.
  // Returning 0 makes libtiff use read_memory and seek_memory instead.
  if (file.output != nullptr) return 0;
  *base = const_cast<unsigned char*>(file.input.data());
  *size = file.input.size();
  return 1;
}

void unmap_memory(thandle_t, void*, toff_t) {}

// Owns an open TIFF and the options it was opened with.
class TiffHandle {
 public:
  TiffHandle(MemoryFile* file, const char* mode, const char* what) : file_(file), what_(what) {
    // The handlers are set before the file is opened, so that errors from the opening itself reach
    // messages_. The handle cannot be copied, which keeps the address given to libtiff valid.
    options_ = TIFFOpenOptionsAlloc();
    if (options_ == nullptr) throw std::bad_alloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options_, on_error, &messages_);
    TIFFOpenOptionsSetWarningHandlerExtR(options_, on_warning, nullptr);
    tiff_ = TIFFClientOpenExt("TIFF", mode, file, read_memory, write_memory, seek_memory,
                              close_memory, size_of_memory, map_memory, unmap_memory, options_);
    if (tiff_ == nullptr) {
      // The destructor does not run when a constructor throws, so the options are freed here.
      TIFFOpenOptionsFree(options_);
      fail("not a TIFF file");
    }
  }
  ~TiffHandle() {
    if (tiff_ != nullptr) TIFFClose(tiff_);
    TIFFOpenOptionsFree(options_);
  }
  TiffHandle(const TiffHandle&) = delete;
  TiffHandle& operator=(const TiffHandle&) = delete;

  TIFF* get() const { return tiff_; }
  bool has_error() const { return !messages_.error.empty(); }

  // Flushes a written file.
  void close() {
    // TIFFClose writes out what is still buffered but returns nothing, so a failure shows only in
    // messages_. tiff_ is cleared before fail can throw, or the destructor would close the file a
    // second time.
    TIFFClose(tiff_);
    tiff_ = nullptr;
    if (has_error()) fail("");
  }

  // libtiff's own message when it gave one, else `what`.
  [[noreturn]] void fail(const std::string& what) const {
    // libtiff sees a failed allocation in write_memory as an ordinary write error; the flag lets
    // it be reported as what it was.
    if (file_->out_of_memory) throw std::bad_alloc();
    throw Error(std::string(what_) + ": " + (messages_.error.empty() ? what : messages_.error));
  }

 private:
  const MemoryFile* file_;
  const char* what_;
  Messages messages_;
  TIFFOpenOptions* options_ = nullptr;
  TIFF* tiff_ = nullptr;
};

std::uint32_t field32(const TiffHandle& tiff, ttag_t tag, const char* name) {
  // libtiff stores the value through a variadic argument that the compiler cannot check, so the
  // variable must have the width of the tag: 32 bits here, 16 in field16.
  std::uint32_t value = 0;
  if (TIFFGetField(tiff.get(), tag, &value) != 1) tiff.fail(std::string("no ") + name);
  return value;
}

std::uint16_t field16(const TiffHandle& tiff, ttag_t tag) {
  std::uint16_t value = 0;
  // A missing tag yields TIFF's default, such as 1 bit per sample or 1 sample per pixel.
  TIFFGetFieldDefaulted(tiff.get(), tag, &value);
  return value;
}

// How the current page stores its pixels.
struct PageFormat {
  std::uint32_t width;
  std::uint32_t height;
  bool separate_planes;
  unsigned color_samples;
  PixelDecoder decoder;  // for one pixel, or for one sample in a plane of its own
};

// Which sample values of a one-sample image are true, for the photometric
// interpretations that need a table.
std::vector<unsigned char> true_values(const TiffHandle& tiff, std::uint16_t photometric,
                                       unsigned bits) {
  // One entry per possible sample value. For min-is-white images the largest value is black, so it
  // alone is false: with 4 bits, 0 to 14 are true and 15 is not. A palette index is true unless
  // its color is pure black. For the other interpretations the table stays empty.
  const std::size_t values = std::size_t{1} << bits;
  std::vector<unsigned char> table;
  if (photometric == PHOTOMETRIC_MINISWHITE) {
    table.assign(values, 1);
    table.back() = 0;  // white
  } else if (photometric == PHOTOMETRIC_PALETTE) {
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (TIFFGetField(tiff.get(), TIFFTAG_COLORMAP, &red, &green, &blue) != 1)
      tiff.fail("palette image without a color map");
    table.resize(values);
    for (std::size_t i = 0; i < values; ++i)
      table[i] = red[i] != 0 || green[i] != 0 || blue[i] != 0;
  }
  return table;
}

PageFormat page_format(const TiffHandle& tiff) {
  const std::uint32_t width = field32(tiff, TIFFTAG_IMAGEWIDTH, "width");
  const std::uint32_t height = field32(tiff, TIFFTAG_IMAGELENGTH, "height");
  const unsigned bits = field16(tiff, TIFFTAG_BITSPERSAMPLE);
  const unsigned samples = field16(tiff, TIFFTAG_SAMPLESPERPIXEL);
  if (field16(tiff, TIFFTAG_SAMPLEFORMAT) == SAMPLEFORMAT_IEEEFP)
    tiff.fail("floating-point samples are not supported");
  std::uint16_t photometric = 0;
  if (TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric) != 1)
    tiff.fail("no photometric interpretation");
  unsigned color_samples = 0;
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_PALETTE:
      color_samples = 1;
      break;
    case PHOTOMETRIC_RGB:
      color_samples = 3;
      break;
    default:
      tiff.fail("photometric interpretation " + std::to_string(photometric) +
                " is not supported (gray, RGB and palette are)");
  }
  // More samples than colors are accepted, for example 4 for RGB with an alpha channel; the
  // decoder is told both counts.
  if (samples < color_samples) tiff.fail("fewer samples per pixel than colors");
  // Has to come before true_values, which shifts by `bits` and allocates an entry per value; the
  // largest depth let through gives 65536 entries.
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
    tiff.fail(std::to_string(bits) + " bits per sample are not supported");
  const bool separate = field16(tiff, TIFFTAG_PLANARCONFIG) == PLANARCONFIG_SEPARATE;
  // With separate planes libtiff delivers one sample per pixel at a time, so the decoder is set up
  // for a single sample whatever the page holds.
  return {width, height, separate, color_samples,
          PixelDecoder(bits, separate ? 1 : samples, separate ? 1 : color_samples,
                       true_values(tiff, photometric, bits))};
}

// Decodes `count` rows of `pixels` pixels each, `row_bytes` apart, into
// `band` at column `x`; samples in planes of their own are or-ed together.
void decode_rows(const PageFormat& page, const unsigned char* rows, std::uint64_t row_bytes,
                 std::uint32_t count, std::uint32_t x, std::uint32_t pixels, unsigned char* band) {
  for (std::uint32_t r = 0; r < count; ++r) {
    // Rows of the band are a page width apart, however narrow the tile, so a tile at column `x`
    // lands beside its left neighbor.
    unsigned char* out = band + std::uint64_t{r} * page.width + x;
    if (page.separate_planes) {
      page.decoder.decode_or(rows + r * row_bytes, pixels, out);
    } else {
      page.decoder.decode(rows + r * row_bytes, pixels, out);
    }
  }
}

void emit_band(const Bytes& band, std::uint32_t count, std::uint32_t width, RowCollector& out) {
  for (std::uint32_t r = 0; r < count; ++r)
    std::memcpy(out.next_row(), band.data() + std::uint64_t{r} * width, width);
}

// Interleaved strips, the common case, one row at a time: libtiff decodes
// each strip as it goes.
void read_scanlines(const TiffHandle& tiff, const PageFormat& page, RowCollector& out) {
  Bytes row(static_cast<std::size_t>(TIFFScanlineSize64(tiff.get())));
  for (std::uint32_t r = 0; r < page.height; ++r) {
    if (TIFFReadScanline(tiff.get(), row.data(), r, 0) < 0) tiff.fail("cannot read row");
    page.decoder.decode(row.data(), page.width, out.next_row());
  }
}

// Strips of separate sample planes: each strip's rows, sample after sample,
// so that libtiff reads every strip from its start.
void read_separate_strips(const TiffHandle& tiff, const PageFormat& page, RowCollector& out) {
  std::uint32_t rows_per_strip = 0;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  // Without the tag libtiff reports the largest 32-bit number, meaning one strip, which is cut to
  // the page height; 0 is raised to 1 so that the loop advances. A page of 25 rows in strips of 10
  // gives bands of 10, 10 and 5.
  const std::uint32_t band_rows = std::clamp<std::uint32_t>(rows_per_strip, 1, page.height);
  Bytes row(static_cast<std::size_t>(TIFFScanlineSize64(tiff.get())));
  Bytes band(std::uint64_t{band_rows} * page.width);
  for (std::uint32_t first = 0; first < page.height; first += band_rows) {
    const std::uint32_t count = std::min(band_rows, page.height - first);
    // The samples are or-ed into the band, so leftovers of the previous strip would turn pixels
    // true. A pixel ends up true when any of its color samples is.
    std::fill(band.begin(), band.end(), 0);
    for (unsigned s = 0; s < page.color_samples; ++s) {
      for (std::uint32_t r = 0; r < count; ++r) {
        if (TIFFReadScanline(tiff.get(), row.data(), first + r, static_cast<std::uint16_t>(s)) < 0)
          tiff.fail("cannot read row");
        decode_rows(page, row.data(), 0, 1, 0, page.width,
                    band.data() + std::uint64_t{r} * page.width);
      }
    }
    emit_band(band, count, page.width, out);
  }
}

// Tiles, one row of tiles at a time.
void read_tiles(const TiffHandle& tiff, const PageFormat& page, RowCollector& out) {
  std::uint32_t tile_width = 0, tile_length = 0;
  TIFFGetField(tiff.get(), TIFFTAG_TILEWIDTH, &tile_width);
  TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &tile_length);
  const std::uint64_t tile_bytes = TIFFTileSize64(tiff.get());
  // A tile side of 0 would keep the loops below from advancing. Both checks come before the tile
  // buffer is allocated from the file's own numbers.
  if (tile_width == 0 || tile_length == 0 || tile_bytes == 0) tiff.fail("malformed tiles");
  if (tile_bytes > kMaxTileBytes) tiff.fail("tiles of more than 64 MiB are not supported");
  const std::uint64_t tile_row_bytes = TIFFTileRowSize64(tiff.get());
  Bytes tile(tile_bytes);
  const std::uint32_t band_rows = std::min(tile_length, page.height);
  Bytes band(std::uint64_t{band_rows} * page.width);
  const unsigned planes = page.separate_planes ? page.color_samples : 1;
  for (std::uint32_t y = 0; y < page.height; y += tile_length) {
    // Tiles at the bottom and right edges are stored at full size, and only the part inside the
    // page is decoded. With 600 rows and tiles of 256, the counts are 256, 256 and 88.
    const std::uint32_t count = std::min(tile_length, page.height - y);
    if (page.separate_planes) std::fill(band.begin(), band.end(), 0);
    for (unsigned s = 0; s < planes; ++s) {
      for (std::uint32_t x = 0; x < page.width; x += tile_width) {
        if (TIFFReadTile(tiff.get(), tile.data(), x, y, 0, static_cast<std::uint16_t>(s)) < 0)
          tiff.fail("cannot read tile");
        decode_rows(page, tile.data(), tile_row_bytes, count, x,
                    std::min(tile_width, page.width - x), band.data());
      }
    }
    // A pixel row crosses all tiles side by side, so rows can be passed on only when the whole row
    // of tiles, in every color plane, is decoded.
    emit_band(band, count, page.width, out);
  }
}

// Packs `pixels` elements into a row of 1-bit (true as 1) or 8-bit (true as
// 255) samples; `out` must be zeroed for 1 bit.
void pack_row(const unsigned char* elements, std::uint32_t pixels, bool eight_bit,
              unsigned char* out) {
  for (std::uint32_t c = 0; c < pixels; ++c) {
    if (eight_bit) {
      out[c] = elements[c] ? 255 : 0;
    } else if (elements[c]) {
      out[c / 8] |= 0x80 >> (c % 8);
    }
  }
}

void write_strips(const TiffHandle& tiff, const Image& image, Shape2d shape, std::uint32_t plane,
                  bool eight_bit, std::uint64_t row_bytes) {
  TIFF* tif = tiff.get();
  // 8000 columns of 1 bit take 1000 bytes a row, so a strip gets 262144 / 1000 = 262 rows. A row
  // larger than the target gives 0, raised to 1, and a short image gets one strip. The tag must be
  // set before the first row is written.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
               static_cast<std::uint32_t>(
                   std::clamp<std::uint64_t>(kStripBytes / row_bytes, 1, shape.rows)));
  Bytes band(std::uint64_t{std::min(kBandRows, shape.rows)} * shape.cols);
  Bytes row(row_bytes);
  for (std::uint32_t first = 0; first < shape.rows; first += kBandRows) {
    const std::uint32_t count = std::min(kBandRows, shape.rows - first);
    copy_rows(image, shape, plane, first, count, band.data());
    for (std::uint32_t r = 0; r < count; ++r) {
      // pack_row only sets bits in 1-bit rows, so those of the previous row have to be cleared
      // first.
      std::fill(row.begin(), row.end(), 0);
      pack_row(band.data() + std::uint64_t{r} * shape.cols, shape.cols, eight_bit, row.data());
      if (TIFFWriteScanline(tif, row.data(), first + r, 0) < 0) tiff.fail("cannot write a row");
    }
  }
}

void write_tiles(const TiffHandle& tiff, const Image& image, Shape2d shape, std::uint32_t plane,
                 bool eight_bit) {
  TIFF* tif = tiff.get();
  TIFFSetField(tif, TIFFTAG_TILEWIDTH, kTileSide);
  TIFFSetField(tif, TIFFTAG_TILELENGTH, kTileSide);
  // A tile takes 64 * 512 bytes, 32 KiB, at 1 bit, and 256 KiB at 8 bits.
  const std::uint64_t tile_row_bytes = eight_bit ? kTileSide : kTileSide / 8;
  Bytes tile(tile_row_bytes * kTileSide);
  Bytes band(std::uint64_t{std::min(kTileSide, shape.rows)} * shape.cols);
  for (std::uint32_t y = 0; y < shape.rows; y += kTileSide) {
    const std::uint32_t count = std::min(kTileSide, shape.rows - y);
    copy_rows(image, shape, plane, y, count, band.data());
    for (std::uint32_t x = 0; x < shape.cols; x += kTileSide) {
      // Besides clearing the previous tile, this pads edge tiles with false: with 1300 columns,
      // the tile at column 1024 holds just 276 pixels per row, yet is written at full size.
      std::fill(tile.begin(), tile.end(), 0);
      for (std::uint32_t r = 0; r < count; ++r)
        pack_row(band.data() + std::uint64_t{r} * shape.cols + x,
                 std::min(kTileSide, shape.cols - x), eight_bit, tile.data() + r * tile_row_bytes);
      if (TIFFWriteEncodedTile(tif, TIFFComputeTile(tif, x, y, 0, 0), tile.data(),
                               static_cast<tmsize_t>(tile.size())) < 0)
        tiff.fail("cannot write a tile");
    }
  }
}

}  // namespace

Image decode_tiff(ByteView file, const ReadOptions& options) {
  MemoryFile memory{file};
  const TiffHandle tiff(&memory, "r", "TIFF file");
  std::optional<RowCollector> collector;
  do {
    // Stays 0 when the tag is missing, so such a page counts as full resolution.
    std::uint32_t subfile_type = 0;
    TIFFGetField(tiff.get(), TIFFTAG_SUBFILETYPE, &subfile_type);
    // In a do-while loop, continue goes on to the condition, so TIFFReadDirectory still moves to
    // the next page. Without the skip, a thumbnail or a smaller copy would fail the size check
    // below.
    if (subfile_type & FILETYPE_REDUCEDIMAGE) continue;
    const PageFormat page = page_format(tiff);
    // Only the size has to agree between pages; depth, colors and layout are worked out afresh for
    // each.
    if (!collector) {
      collector.emplace(page.height, page.width, "TIFF file", options);
    } else if (page.height != collector->rows() || page.width != collector->cols()) {
      tiff.fail("pages of different sizes");
    }
    collector->begin_plane();
    if (TIFFIsTiled(tiff.get())) {
      read_tiles(tiff, page, *collector);
    } else if (page.separate_planes) {
      read_separate_strips(tiff, page, *collector);
    } else {
      read_scanlines(tiff, page, *collector);
    }
  } while (TIFFReadDirectory(tiff.get()));
  // TIFFReadDirectory returns 0 after the last page and for an unreadable directory alike; the
  // recorded message tells the two apart.
  if (tiff.has_error()) tiff.fail("");
  if (!collector) tiff.fail("no full-resolution page");
  return collector->finish();
}

Bytes encode_tiff(const Image& image, const TiffWriteOptions& options) {
  const Planes planes = planes_shape(image.size, "TIFF");
  // The page number tag written below holds 16-bit values.
  if (planes.count > 65535) throw Error("TIFF numbers at most 65535 pages");
  const Shape2d shape = planes.plane;
  const std::uint16_t bits = options.eight_bit ? 8 : 1;
  const std::uint64_t row_bytes = (std::uint64_t{shape.cols} * bits + 7) / 8;
  const bool tiled = std::uint64_t{shape.rows} * shape.cols >= options.tiled_from_pixels;
  // Goes by the size before compression, as the final size is not known yet. Mode "w8" writes
  // BigTIFF with 64-bit offsets, where those of classic TIFF have 32 bits and end at 4 GiB.
  const bool big = row_bytes * shape.rows * planes.count >= options.bigtiff_from_bytes;
  Bytes file;
  MemoryFile memory{{}, &file};
  {
    TiffHandle tiff(&memory, big ? "w8" : "w", "TIFF encoding");
    TIFF* tif = tiff.get();
    for (std::uint32_t p = 0; p < planes.count; ++p) {
      // TIFFWriteDirectory leaves an empty set of tags for the next page, so all of them are set
      // again for every plane, ahead of its pixels.
      TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, shape.cols);
      TIFFSetField(tif, TIFFTAG_IMAGELENGTH, shape.rows);
      TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits);
      TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t{1});
      TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
      TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
      if (planes.count > 1) {
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<std::uint16_t>(p),
                     static_cast<std::uint16_t>(planes.count));
      }
      if (tiled) {
        write_tiles(tiff, image, shape, p, options.eight_bit);
      } else {
        write_strips(tiff, image, shape, p, options.eight_bit, row_bytes);
      }
      if (!TIFFWriteDirectory(tif)) tiff.fail("cannot write a page");
    }
    // Closed explicitly because the destructor would also flush but ignore a failure.
    tiff.close();
  }
  // Catches a failed allocation for which libtiff recorded no message, which close lets pass.
  if (memory.out_of_memory) throw std::bad_alloc();
  return file;
}

}  // namespace morphop

/*
 * Maps file extensions and format names to a format and hands the work to that format's decoder or
 * encoder. Reading opens the input, decodes its bytes and puts the input's name in front of
 * decoding errors. Writing builds the complete output in memory before sending it to standard
 * output or a file. The overloads without a format take it from the extension, so "-" works only
 * with those that are given one.
 */
#include "image_files.h"

#include <optional>

#include "error.h"
#include "input_file.h"
#include "npy_format.h"
#include "output_file.h"
#include "png_format.h"
#include "pnm_format.h"
#include "progress.h"
#include "tiff_format.h"

namespace morphop {
namespace {

// The dot counts only after the last slash: "out.d/image" has no extension, while "a/B.TIFF" gives
// "tiff". Only ASCII letters are lowered, whatever the locale.
std::string lower_extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

// File extensions and --format names alike.
std::optional<FileFormat> format_named(const std::string& name) {
  const struct {
    const char* name;
    FileFormat format;
  } kNames[] = {
      {"pbm", FileFormat::kPbm}, {"pgm", FileFormat::kPgm},  {"png", FileFormat::kPng},
      {"npy", FileFormat::kNpy}, {"tif", FileFormat::kTiff}, {"tiff", FileFormat::kTiff},
  };
  for (const auto& n : kNames)
    if (name == n.name) return n.format;
  return std::nullopt;
}

}  // namespace

FileFormat format_of(const std::string& path) {
  if (const auto format = format_named(lower_extension(path))) return *format;
  throw Error(path + ": unknown file extension (expected .pbm, .pgm, .png, .npy, .tif or .tiff)");
}

// The name is compared as given, so "PNG" is refused here although a .PNG extension is accepted.
FileFormat parse_format(const std::string& name) {
  if (const auto format = format_named(name)) return *format;
  throw Error("unknown format '" + name + "' (expected pbm, pgm, png, npy or tiff)");
}

Image decode_image(FileFormat format, ByteView file, const ReadOptions& options) {
  switch (format) {
    case FileFormat::kPbm:
      return decode_pbm(file, options);
    case FileFormat::kPgm:
      return decode_pgm(file, options);
    case FileFormat::kPng:
      return decode_png(file, options);
    case FileFormat::kNpy:
      return decode_npy(file, options);
    case FileFormat::kTiff:
      return decode_tiff(file, options);
  }
  // Reached only by a value outside the enumeration, since each enumerator returns above.
  throw Error("unknown file format");
}

Bytes encode_image(FileFormat format, const Image& image, const WriteOptions& options) {
  switch (format) {
    case FileFormat::kPbm:
      return encode_pbm(image);
    case FileFormat::kPgm:
      return encode_pgm(image);
    case FileFormat::kPng:
      return encode_png(image);
    case FileFormat::kNpy:
      return encode_npy(image);
    case FileFormat::kTiff:
      return encode_tiff(image, {.eight_bit = options.tiff_8bit});
  }
  throw Error("unknown file format");
}

Image read_image(const std::string& path, FileFormat format, const ReadOptions& options) {
  const std::string name = path == "-" ? "standard input" : path;
  if (options.progress != nullptr) options.progress->step("reading " + name);
  // Opened outside the try block because its errors already name the path; caught below, they
  // would name it twice. The object must outlive the decoding, which reads through a view of its
  // bytes.
  const InputFile file(path);
  try {
    return decode_image(format, file.bytes(), options);
  } catch (const Error& e) {
    throw Error(name + ": " + e.what());
  }
}

Image read_image(const std::string& path, const ReadOptions& options) {
  return read_image(path, format_of(path), options);
}

void write_image(const std::string& path, FileFormat format, const Image& image,
                 const WriteOptions& options) {
  const bool standard_output = path == "-";
  if (options.progress != nullptr)
    options.progress->step("writing " + (standard_output ? std::string("standard output") : path));
  Bytes bytes;
  try {
    bytes = encode_image(format, image, options);
  } catch (const Error& e) {
    throw Error((standard_output ? "standard output" : path) + ": " + e.what());
  }
  // Output happens after the try block, so errors from these two calls pass on without a second
  // prefix.
  if (standard_output) {
    write_standard_output(bytes);
  } else {
    write_file_atomically(path, bytes);
  }
}

void write_image(const std::string& path, const Image& image) {
  write_image(path, format_of(path), image);
}

}  // namespace morphop

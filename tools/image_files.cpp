#include "image_files.h"

#include "error.h"
#include "input_file.h"
#include "npy_format.h"
#include "output_file.h"
#include "png_format.h"
#include "pnm_format.h"

namespace morphop {
namespace {

std::string lower_extension(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext;
}

}  // namespace

FileFormat format_of(const std::string& path) {
  const std::string ext = lower_extension(path);
  if (ext == "pbm") return FileFormat::kPbm;
  if (ext == "pgm") return FileFormat::kPgm;
  if (ext == "png") return FileFormat::kPng;
  if (ext == "npy") return FileFormat::kNpy;
  throw Error(path + ": unknown file extension (expected .pbm, .pgm, .png or .npy)");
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
  }
  throw Error("unknown file format");
}

Bytes encode_image(FileFormat format, const Image& image) {
  switch (format) {
    case FileFormat::kPbm:
      return encode_pbm(image);
    case FileFormat::kPgm:
      return encode_pgm(image);
    case FileFormat::kPng:
      return encode_png(image);
    case FileFormat::kNpy:
      return encode_npy(image);
  }
  throw Error("unknown file format");
}

Image read_image(const std::string& path, const ReadOptions& options) {
  const FileFormat format = format_of(path);
  const InputFile file(path);
  try {
    return decode_image(format, file.bytes(), options);
  } catch (const Error& e) {
    throw Error(path + ": " + e.what());
  }
}

void write_image(const std::string& path, const Image& image) {
  const FileFormat format = format_of(path);
  Bytes bytes;
  try {
    bytes = encode_image(format, image);
  } catch (const Error& e) {
    throw Error(path + ": " + e.what());
  }
  write_file_atomically(path, bytes);
}

}  // namespace morphop

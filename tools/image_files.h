// Reading and writing image files, the format chosen by the file extension
// (.pbm, .pgm, .png, .npy, .tif or .tiff; case does not matter).
#ifndef MORPHOP_IMAGE_FILES_H
#define MORPHOP_IMAGE_FILES_H

#include <string>

#include "image.h"

namespace morphop {

enum class FileFormat { kPbm, kPgm, kPng, kNpy, kTiff };

// Throws Error for an unknown extension.
FileFormat format_of(const std::string& path);

// The format named as --format takes it (pbm, pgm, png, npy, tif, tiff);
// throws Error.
FileFormat parse_format(const std::string& name);

Image decode_image(FileFormat format, ByteView file, const ReadOptions& options = {});
// Choices of the command line that the image itself does not carry.
struct WriteOptions {
  bool tiff_8bit = false;
  Progress* progress = nullptr;  // shows the writing step, when not null
};

Bytes encode_image(FileFormat format, const Image& image, const WriteOptions& options = {});

// Throws Error, naming the path, when the file cannot be read or decoded.
// "-" is standard input.
Image read_image(const std::string& path, FileFormat format, const ReadOptions& options = {});
Image read_image(const std::string& path, const ReadOptions& options = {});

// Encodes first, so that an image the format cannot hold writes nothing.
// "-" is standard output.
void write_image(const std::string& path, FileFormat format, const Image& image,
                 const WriteOptions& options = {});
void write_image(const std::string& path, const Image& image);

}  // namespace morphop

#endif

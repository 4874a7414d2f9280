#include "image_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "error.h"
#include "input_file.h"
#include "npy_format.h"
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

[[noreturn]] void fail_with_errno(const std::string& what, const std::string& path, int error) {
  throw Error("cannot " + what + " " + path + ": " + std::strerror(error));
}

bool write_all(int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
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

void write_file_atomically(const std::string& path, const Bytes& bytes) {
  // A name no other morphop process uses at the same time; O_EXCL refuses
  // any file that happens to exist, and the creation mode honours the umask.
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) fail_with_errno("write", path, errno);
  }
  int error = 0;
  if (!write_all(fd, bytes)) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error == 0) return;
  ::unlink(temporary.c_str());
  fail_with_errno("write", path, error);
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

/*
 * Presents an input as one contiguous run of bytes, prepared entirely in the constructor. A
 * regular file with content is mapped, anything else is read to its end into a buffer, and data_
 * and size_ describe whichever was used. The descriptor is closed when the constructor ends; the
 * mapping stays valid without it until the destructor.
 */
#include "input_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "error.h"

namespace morphop {
namespace {

// Closes an opened file on every way out of the constructor, exceptions included; standard input
// is not owned and stays open.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd, bool owned) : fd_(fd), owned_(owned) {}
  ~FileDescriptor() {
    if (owned_ && fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
  bool owned_;
};

[[noreturn]] void fail(const std::string& path, int error) {
  throw Error("cannot read " + path + ": " + std::strerror(error));
}

}  // namespace

InputFile::InputFile(const std::string& path) {
  const bool standard_input = path == "-";
  const FileDescriptor fd(standard_input ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC),
                          !standard_input);
  const std::string name = standard_input ? "standard input" : path;
  if (fd.get() < 0) fail(name, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) fail(name, errno);
  if (S_ISDIR(info.st_mode)) fail(name, EISDIR);
  // A regular file of size zero goes to the read loop, because mmap refuses a length of zero.
  if (S_ISREG(info.st_mode) && info.st_size > 0) {
    mapping_ = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE,
                      fd.get(), 0);
    if (mapping_ == MAP_FAILED) {
      mapping_ = nullptr;
      fail(name, errno);
    }
    data_ = static_cast<const unsigned char*>(mapping_);
    size_ = static_cast<std::size_t>(info.st_size);
    return;
  }
  unsigned char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    // A signal arrived before any data did, so the read is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(name, errno);
    if (n == 0) break;
    buffer_.insert(buffer_.end(), chunk, chunk + n);
  }
  data_ = buffer_.data();
  size_ = buffer_.size();
}

InputFile::~InputFile() {
  if (mapping_ != nullptr) ::munmap(mapping_, size_);
}

}  // namespace morphop

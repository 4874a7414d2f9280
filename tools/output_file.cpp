/*
 * Replaces an output file by filling a temporary file in the target's folder and renaming it over
 * the target. Links are resolved first, because rename would otherwise replace the link itself.
 * The check against the inputs is a separate call that writing does not repeat, so it has to be
 * made beforehand. System call failures become an Error carrying the text for errno.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "error.h"

namespace morphop {
namespace {

// As many links as the kernel follows before it reports ELOOP.
constexpr int kMaxLinks = 40;

[[noreturn]] void fail_with_errno(const std::string& path, int error) {
  throw Error("cannot write " + path + ": " + std::strerror(error));
}

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  // "/a" gives "/", not an empty name, and "b/a" gives "b".
  return slash == 0 ? "/" : path.substr(0, slash);
}

// write may take fewer bytes than asked, so the loop goes on from what is done and retries after a
// signal. On false, errno still holds the cause for the caller.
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

std::string output_target(const std::string& path) {
  std::string target = path;
  for (int hops = 0;; ++hops) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return target;
    if (hops == kMaxLinks) fail_with_errno(path, ELOOP);
    std::string link(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n < 0) fail_with_errno(path, errno);
    link.resize(static_cast<std::size_t>(n));
    // A relative link counts from the folder that holds it, not from the working directory:
    // "out/a" pointing to "b" leads to "out/b".
    target = link.front() == '/' ? link : folder_of(target) + "/" + link;
  }
}

void check_output(const std::string& output, const std::vector<std::string>& inputs) {
  struct stat out {};
  if (::stat(output.c_str(), &out) != 0) return;  // a new file: open() decides when writing
  for (const std::string& input : inputs) {
    struct stat in {};
    // Device and inode together identify a file whatever its spelling. An input that cannot be
    // examined is passed over here.
    if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
      throw Error("output " + output + " is the input file " + input + "; it is left as it is");
  }
  if (S_ISDIR(out.st_mode)) fail_with_errno(output, EISDIR);
  // Renaming needs write permission only on the folder, so without this test a read-only file
  // would be replaced. AT_EACCESS checks the effective user, as open() does.
  if (::faccessat(AT_FDCWD, output.c_str(), W_OK, AT_EACCESS) != 0) fail_with_errno(output, errno);
}

void write_file_atomically(const std::string& path, const Bytes& bytes) {
  const std::string target = output_target(path);
  // The file being replaced keeps its permissions; a new one gets the
  // creation mode open() would give it.
  struct stat existing {};
  const bool replacing = ::stat(target.c_str(), &existing) == 0;
  // A short name, so that an output name of any allowed length works; O_EXCL
  // refuses a file that happens to exist.
  const std::string folder = folder_of(target) + "/";
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = folder + ".morphop-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name already taken leads to another attempt; any other error ends the loop at once.
    if (fd < 0 && (errno != EEXIST || attempt == 100)) fail_with_errno(path, errno);
  }
  int error = 0;
  if (replacing && ::fchmod(fd, existing.st_mode & 07777) != 0) error = errno;
  if (error == 0 && !write_all(fd, bytes)) error = errno;
  // The file is closed even after a failure, and error keeps the first cause. Closing can itself
  // report a failed write, so the rename waits for its result.
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error == 0) return;
  ::unlink(temporary.c_str());
  fail_with_errno(path, error);
}

void write_standard_output(const Bytes& bytes) {
  if (!write_all(1, bytes))
    throw Error(std::string("cannot write standard output: ") + std::strerror(errno));
}

}  // namespace morphop

// The bytes of an input file. A regular file is mapped, so that holding it
// costs no memory of its own; standard input ("-") and pipes are read in.
#ifndef MORPHOP_INPUT_FILE_H
#define MORPHOP_INPUT_FILE_H

#include <string>

#include "image.h"

namespace morphop {

class InputFile {
 public:
  // Throws Error naming the path when it cannot be opened or read.
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  ByteView bytes() const { return {data_, size_}; }

 private:
  const unsigned char* data_ = nullptr;
  std::size_t size_ = 0;
  void* mapping_ = nullptr;
  Bytes buffer_;
};

}  // namespace morphop

#endif

// Writing an output file so that it never holds a partial result, without
// surprises: the output replaces the file a symbolic link points to, keeps
// that file's permissions, and is refused where open() would refuse it or
// where it would overwrite an input.
#ifndef MORPHOP_OUTPUT_FILE_H
#define MORPHOP_OUTPUT_FILE_H

#include <string>
#include <vector>

#include "image.h"

namespace morphop {

// The file that writing `path` replaces: `path` itself, or the end of the
// chain of symbolic links it names (a dangling link names the file it would
// create). Throws Error for a loop of links.
std::string output_target(const std::string& path);

// Throws Error, before any work is done, when `output` names the same file
// as one of `inputs` (through links, other spellings or hard links), when it
// is a folder, or when it exists and may not be written.
void check_output(const std::string& output, const std::vector<std::string>& inputs);

// Writes `bytes` to a temporary file beside the output's target and renames
// it into place; the temporary file is removed on failure. Throws Error.
void write_file_atomically(const std::string& path, const Bytes& bytes);

// Writes `bytes` to standard output. Throws Error.
void write_standard_output(const Bytes& bytes);

}  // namespace morphop

#endif

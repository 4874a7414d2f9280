// The one kind of failure morphop reports to its user: bad input, a bad
// argument or a file it cannot read or write. main() prints the message on one
// line and exits with status 2.
#ifndef MORPHOP_ERROR_H
#define MORPHOP_ERROR_H

#include <stdexcept>
#include <string>

namespace morphop {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace morphop

#endif

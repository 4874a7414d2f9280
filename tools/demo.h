// `morphop demo`: runs the library on a built-in picture and writes the results.
#ifndef MORPHOP_DEMO_H
#define MORPHOP_DEMO_H

#include <ostream>
#include <string>

namespace morphop {

// Writes input.png, one PNG per operation and element, and panel.png with
// all of them side by side into `folder` (created when missing); prints each
// file with the median time of the library calls. Throws Error.
void run_demo(const std::string& folder, std::ostream& out);

}  // namespace morphop

#endif

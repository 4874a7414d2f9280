// morphop: binary morphology on image files with libtavmorphop_binary_tbb.
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "error.h"

// Skips the program name and turns exceptions into exit statuses. The handler for std::exception
// must stay last: it matches the other two types as well and would report them with status 1.
int main(int argc, char** argv) {
  try {
    return morphop::run_command_line(std::vector<std::string>(argv + 1, argv + argc), std::cout);
  } catch (const morphop::Error& e) {
    std::cerr << "morphop: " << e.what() << "\n";
    return 2;
  } catch (const std::bad_alloc&) {
    std::cerr << "morphop: out of memory (see --max-pixels)\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "morphop: failed: " << e.what() << "\n";
    return 1;
  }
}

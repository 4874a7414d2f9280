// morphop's command line: parses the arguments and runs the command.
#ifndef MORPHOP_COMMAND_LINE_H
#define MORPHOP_COMMAND_LINE_H

#include <ostream>
#include <string>
#include <vector>

namespace morphop {

// Runs one command and returns its exit status; throws Error for bad
// arguments or input (main reports it and exits with status 2).
int run_command_line(const std::vector<std::string>& args, std::ostream& out);

}  // namespace morphop

#endif

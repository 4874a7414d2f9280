/*
 * Turns the program's arguments into one run: a help or version text, the demo, or one
 * morphological operation from an input file to an output file. run_command_line picks the branch;
 * for an operation, the arguments are parsed into an Options, checked against each other, and only
 * then is the image read, processed, optionally timed and written. Failures leave as exceptions,
 * so a returned value is 0. Text meant for the user goes to the stream passed in, while progress
 * goes to standard error.
 */
#include "command_line.h"

#include <oneapi/tbb/global_control.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>

#include "demo.h"
#include "error.h"
#include "image_files.h"
#include "morphology.h"
#include "output_file.h"
#include "progress.h"
#include "structuring_element.h"
#include "tavmorphop_binary_tbb.h"

namespace morphop {

namespace {

const char* const kUsage =
    "usage: morphop dilate|erode|open|close INPUT OUTPUT [options]\n"
    "       morphop demo [FOLDER]\n"
    "       morphop --help [COMMAND] | --version\n"
    "'morphop COMMAND --help' describes a command and its options.\n";

// The numbers and defaults here are plain text, not built from the constants below: changing
// kTimedRuns, for instance, means changing the "7 runs" here too.
const char* const kOperationUsage =
    "usage: morphop dilate|erode|open|close INPUT OUTPUT [options]\n"
    "Dilates, erodes, opens (erosion, then dilation) or closes (dilation, then\n"
    "erosion) the binary image INPUT and writes the result to OUTPUT.\n"
    "Files go by their extension: .pbm (P1, P4), .pgm (P2, P5), .png, .npy (uint8\n"
    "or bool), .tif or .tiff; '-' is standard input or output, with --format.\n"
    "options:\n"
    "  --se SE           structuring element: ones33 (default), square:N, rect:RxC,\n"
    "                    diamond:R, disk:R, cross:N, ball:R, or file:PATH (a mask\n"
    "                    in any of the file formats)\n"
    "  --iterations N    repeat the operation N times (default 1); open and close\n"
    "                    erode N times and dilate N times\n"
    "  --format F        pbm, pgm, png, npy or tiff: the format of '-'\n"
    "  --tiff-8bit       write TIFF as 8-bit gray (true 255) rather than 1-bit\n"
    "  --kernel K        auto (default), nd, twod or ones33\n"
    "  --threads N       use at most N threads\n"
    "  --max-pixels N    refuse inputs of more than N pixels (default 2147483648)\n"
    "  --time            print the median time of 7 runs of the library calls\n"
    "  --quiet           no progress line (shown on a terminal for work of more\n"
    "                    than a second)\n"
    "  --help            print this help\n"
    "exit status: 0 done; 2 bad arguments, bad input, output refused or out of\n"
    "memory; 1 any other failure\n";

const char* const kDemoUsage =
    "usage: morphop demo [FOLDER]\n"
    "Draws a 1024-by-1024 test picture and writes it, its dilation, erosion,\n"
    "opening and closing with ones33 and disk:3, and panel.png with all of them\n"
    "side by side, as PNG files into FOLDER (default morphop-demo, created when\n"
    "missing), with the time the library took for each.\n";

// Matches the whole argument only, so "--help=x" is not a request for help and ends as an unknown
// option.
bool is_help(const std::string& arg) {
  return arg == "--help" || arg == "-h";
}

constexpr int kTimedRuns = 7;
// Both limits fit an int, which keeps the casts of parse_count's 64-bit result lossless.
constexpr int kMaxThreads = 4096;
constexpr int kMaxIterations = 1000000;

struct Options {
  Operation operation = Operation::kDilate;
  std::vector<std::string> files;
  // Kept as text because parsing it needs the size of the image, which is known only after
  // reading.
  std::string se = "ones33";
  Kernel kernel = Kernel::kAuto;
  int threads = 0;  // 0: as many as oneTBB chooses
  int iterations = 1;
  // Stays empty unless --format is given, which lets run_operation tell a missing format from a
  // chosen one.
  std::optional<FileFormat> format;
  WriteOptions write;
  bool time = false;
  bool quiet = false;
  ReadOptions read;
};

// A decimal number from 1 to `max` as the value of `option`.
std::uint64_t parse_count(const std::string& option, const std::string& text, std::uint64_t max) {
  // The length test comes before the conversion so that very long numbers never reach stoull, and
  // the digit test keeps out the signs and blanks that stoull would accept. With max 4096, "99999"
  // is too long and becomes 0, while "9999" is converted and then refused for exceeding max.
  // Leading zeros count towards the length: "0012" gives 12, "00012" is refused.
  const bool digits = !text.empty() && text.size() <= std::to_string(max).size() &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const std::uint64_t n = digits ? std::stoull(text) : 0;
  if (n < 1 || n > max) throw Error(option + " must be a number from 1 to " + std::to_string(max));
  return n;
}

// Options take their value as the next argument or after '=' (--se=disk:3).
Options parse_options(const std::vector<std::string>& args) {
  Options options;
  options.operation = parse_operation(args[0]);
  // Holds names with any "=value" already cut off, so "--se=disk:3" followed by "--se ones33"
  // counts as a repeat.
  std::set<std::string> given;
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool has_value = false;
    if (name.rfind("--", 0) == 0 && name.find('=') != std::string::npos) {
      value = name.substr(name.find('=') + 1);
      name = name.substr(0, name.find('='));
      has_value = true;
    }
    // A lone "-" is a file name, standard input or output; anything else with a leading dash must
    // be a known option.
    const bool is_option = name.rfind("-", 0) == 0 && name != "-";
    if (is_option && !given.insert(name).second) throw Error(name + " given twice");
    // Advances i past the argument it takes, so call it once per option. The next argument is
    // taken whatever it looks like: "--se --quiet" makes "--quiet" the structuring element.
    const auto take_value = [&]() {
      if (has_value) return value;
      if (i + 1 == args.size()) throw Error(name + " needs a value");
      return args[++i];
    };
    if (name == "--se") {
      options.se = take_value();
    } else if (name == "--kernel") {
      options.kernel = parse_kernel(take_value());
    } else if (name == "--threads") {
      options.threads = static_cast<int>(parse_count(name, take_value(), kMaxThreads));
    } else if (name == "--iterations") {
      options.iterations = static_cast<int>(parse_count(name, take_value(), kMaxIterations));
    } else if (name == "--format") {
      options.format = parse_format(take_value());
    } else if (name == "--max-pixels") {
      options.read.max_pixels = parse_count(name, take_value(), kMaxElements);
    } else if (name == "--tiff-8bit" && !has_value) {
      // With a value attached, as in "--tiff-8bit=1", a switch fails this test and falls through
      // to the unknown option error.
      options.write.tiff_8bit = true;
    } else if (name == "--quiet" && !has_value) {
      options.quiet = true;
    } else if (name == "--time" && !has_value) {
      options.time = true;
    } else if (is_option) {
      throw Error("unknown option '" + args[i] + "'");
    } else if (options.files.size() == 2) {
      throw Error("unexpected argument '" + args[i] + "' after INPUT and OUTPUT");
    } else {
      options.files.push_back(args[i]);
    }
  }
  // A third file was already refused in the loop, so this catches only too few.
  if (options.files.size() != 2)
    throw Error("expected INPUT and OUTPUT (see morphop " + args[0] + " --help)");
  return options;
}

// The format of a file: by extension, or --format for "-".
FileFormat format_for(const std::string& path, const Options& options) {
  if (path != "-") return format_of(path);
  if (!options.format) throw Error("'-' needs --format (pbm, pgm, png, npy or tiff)");
  return *options.format;
}

int run_operation(const std::vector<std::string>& args, std::ostream& out) {
  Options options = parse_options(args);
  const std::string& input = options.files[0];
  const std::string& output = options.files[1];
  // Everything about the arguments fails before any work.
  const FileFormat input_format = format_for(input, options);
  const FileFormat output_format = format_for(output, options);
  // With "-" on both sides the one format serves for both; with "-" on neither it would have no
  // effect, so it is refused.
  if (options.format && input != "-" && output != "-")
    throw Error("--format names the format of '-'; the files here go by their extensions");
  if (options.write.tiff_8bit && output_format != FileFormat::kTiff)
    throw Error("--tiff-8bit applies to TIFF outputs only");
  if (output == "-" && options.time)
    throw Error("--time prints on standard output, which OUTPUT '-' takes");
  if (output == "-" && ::isatty(1))
    throw Error("standard output is a terminal; redirect it to a file or a program");
  std::vector<std::string> inputs = {input};
  // A mask file is read as well, so it joins the inputs that the output path is checked against.
  if (options.se.rfind("file:", 0) == 0) inputs.push_back(options.se.substr(5));
  if (output != "-") check_output(output, inputs);
  // The limit holds only while this object lives, so it is declared at function level to cover
  // reading, processing, timing and writing.
  std::unique_ptr<oneapi::tbb::global_control> thread_limit;
  if (options.threads > 0) {
    thread_limit = std::make_unique<oneapi::tbb::global_control>(
        oneapi::tbb::global_control::max_allowed_parallelism, options.threads);
  }
  Progress progress(!options.quiet && ::isatty(2) ? stderr : nullptr);
  options.read.progress = &progress;
  options.write.progress = &progress;
  Image image = read_image(input, input_format, options.read);
  const StructuringElement se = parse_structuring_element(options.se, image.size.size());
  // Chosen once, so that the result, the timed runs and the printed name all refer to the same
  // kernel.
  const Kernel kernel = choose_kernel(options.kernel, image.size, se);
  Image result{image.size,
               apply(options.operation, kernel, image, se, options.iterations, &progress),
               image.style};
  double seconds = 0;
  if (options.time) {
    progress.step("timing " + std::to_string(kTimedRuns) + " runs");
    // These runs come on top of the one that produced the result, and they need the input image,
    // which is therefore released only afterwards.
    seconds = median_seconds(options.operation, kernel, image, se, options.iterations, kTimedRuns);
  }
  image = Image{};  // the input's memory is free for the encoder
  write_image(output, output_format, result, options.write);
  progress.finish();  // the line is erased before anything else is printed
  if (options.time) {
    char line[128];
    std::snprintf(line, sizeof line, "%s with the %s kernel: median %.3f ms of %d runs\n",
                  args[0].c_str(), kernel_name(kernel), seconds * 1e3, kTimedRuns);
    out << line;
  }
  return 0;
}

const char* usage_of(const std::string& command) {
  if (command == "demo") return kDemoUsage;
  // Called for its exception alone; the parsed operation is dropped because the four operations
  // share one text.
  parse_operation(command);  // throws for anything else
  return kOperationUsage;
}

}  // namespace

int run_command_line(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) throw Error("no command (see morphop --help)");
  if (is_help(args[0])) {
    if (args.size() > 2) throw Error("--help takes at most one command");
    out << (args.size() == 2 ? usage_of(args[1]) : kUsage);
    return 0;
  }
  if (args[0] == "--version") {
    if (args.size() > 1) throw Error("--version takes no arguments");
    out << "morphop, libtavmorphop_binary_tbb " << libtavmorphop_binary_tbb_version << " built "
        << libtavmorphop_binary_tbb_build_date << "\n";
    return 0;
  }
  // A command's --help wins wherever it stands, before anything is checked.
  const char* const usage = usage_of(args[0]);
  // Skipping the first argument relies on the check for an empty list above. The scan also sees
  // option values, so "--se -h" prints the help.
  if (std::any_of(args.begin() + 1, args.end(), is_help)) {
    out << usage;
    return 0;
  }
  if (args[0] == "demo") {
    if (args.size() > 2) throw Error("demo takes at most one folder");
    // Keeps a mistyped option from being taken as the name of a folder.
    if (args.size() == 2 && args[1].rfind("-", 0) == 0)
      throw Error("unknown option '" + args[1] + "' (see morphop demo --help)");
    // The default folder is also spelled out in kDemoUsage; keep the two alike.
    run_demo(args.size() == 2 ? args[1] : "morphop-demo", out);
    return 0;
  }
  return run_operation(args, out);
}

}  // namespace morphop

#include "command_line.h"

#include <oneapi/tbb/global_control.h>

#include <cstdio>
#include <memory>

#include "demo.h"
#include "error.h"
#include "image_files.h"
#include "morphology.h"
#include "structuring_element.h"
#include "tavmorphop_binary_tbb.h"

namespace morphop {

const char* const kUsage =
    "usage: morphop dilate|erode|open|close INPUT OUTPUT [--se SE]\n"
    "                 [--kernel auto|nd|twod|ones33] [--threads N] [--time]\n"
    "       morphop demo [DIR]\n"
    "       morphop --help | --version\n"
    "files, by extension: .pbm (P1, P4), .pgm (P2, P5), .png, .npy (uint8 or bool)\n"
    "SE: ones33 (default), square:N, rect:RxC, diamond:R, disk:R, cross:N, ball:R,\n"
    "    file:PATH (a mask in any of the file formats)\n";

namespace {

constexpr int kTimedRuns = 7;
constexpr int kMaxThreads = 4096;

struct Options {
  Operation operation = Operation::kDilate;
  std::vector<std::string> files;
  std::string se = "ones33";
  Kernel kernel = Kernel::kAuto;
  int threads = 0;  // 0: as many as oneTBB chooses
  bool time = false;
  ReadOptions read;
};

int parse_threads(const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 4 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const int n = digits ? std::stoi(text) : 0;
  if (n < 1 || n > kMaxThreads)
    throw Error("--threads must be a number from 1 to " + std::to_string(kMaxThreads));
  return n;
}

std::uint64_t parse_max_pixels(const std::string& text) {
  const bool digits = !text.empty() && text.size() <= 10 &&
                      text.find_first_not_of("0123456789") == std::string::npos;
  const std::uint64_t n = digits ? std::stoull(text) : 0;
  if (n < 1 || n > kMaxElements)
    throw Error("--max-pixels must be a number from 1 to " + std::to_string(kMaxElements));
  return n;
}

// Options take their value as the next argument or after '=' (--se=disk:3).
Options parse_options(const std::vector<std::string>& args) {
  Options options;
  options.operation = parse_operation(args[0]);
  for (std::size_t i = 1; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool has_value = false;
    if (name.rfind("--", 0) == 0 && name.find('=') != std::string::npos) {
      value = name.substr(name.find('=') + 1);
      name = name.substr(0, name.find('='));
      has_value = true;
    }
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
      options.threads = parse_threads(take_value());
    } else if (name == "--max-pixels") {
      options.read.max_pixels = parse_max_pixels(take_value());
    } else if (name == "--time" && !has_value) {
      options.time = true;
    } else if (name.rfind("-", 0) == 0 && name != "-") {
      throw Error("unknown option '" + args[i] + "'");
    } else {
      options.files.push_back(name);
    }
  }
  if (options.files.size() != 2) throw Error("expected INPUT and OUTPUT (see morphop --help)");
  return options;
}

int run_operation(const std::vector<std::string>& args, std::ostream& out) {
  const Options options = parse_options(args);
  const std::string& input = options.files[0];
  const std::string& output = options.files[1];
  format_of(output);  // an unknown output extension fails before any work
  std::unique_ptr<oneapi::tbb::global_control> thread_limit;
  if (options.threads > 0) {
    thread_limit = std::make_unique<oneapi::tbb::global_control>(
        oneapi::tbb::global_control::max_allowed_parallelism, options.threads);
  }
  Image image = read_image(input, options.read);
  const StructuringElement se = parse_structuring_element(options.se, image.size.size());
  const Kernel kernel = choose_kernel(options.kernel, image.size, se);
  Image result{image.size, apply(options.operation, kernel, image, se), image.style};
  write_image(output, result);
  if (options.time) {
    const double seconds = median_seconds(options.operation, kernel, image, se, kTimedRuns);
    char line[128];
    std::snprintf(line, sizeof line, "%s with the %s kernel: median %.3f ms of %d runs\n",
                  args[0].c_str(), kernel_name(kernel), seconds * 1e3, kTimedRuns);
    out << line;
  }
  return 0;
}

}  // namespace

int run_command_line(const std::vector<std::string>& args, std::ostream& out) {
  if (args.empty()) throw Error("no command (see morphop --help)");
  if (args[0] == "--help" || args[0] == "-h") {
    out << kUsage;
    return 0;
  }
  if (args[0] == "--version") {
    out << "morphop, libtavmorphop_binary_tbb " << libtavmorphop_binary_tbb_version << " built "
        << libtavmorphop_binary_tbb_build_date << "\n";
    return 0;
  }
  if (args[0] == "demo") {
    if (args.size() > 2) throw Error("demo takes at most one folder");
    run_demo(args.size() == 2 ? args[1] : "morphop-demo", out);
    return 0;
  }
  return run_operation(args, out);
}

}  // namespace morphop

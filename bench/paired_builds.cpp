// Two builds of the library in one process, timed in alternating pairs of
// calls on the same buffers: the ratio of each pair (second build over first)
// and their median, for the rows named on the command line. This is how a
// change to a kernel is measured against the commit before it, with the noise
// of the machine shared by both builds.
//
// Usage: tavmorphop_paired_builds OLD.so NEW.so ROWS COLS THREADS PAIRS
//                                 FUNCTION MASK [FUNCTION MASK...]
// FUNCTION is an exported name (erode_binary_twod_tbb); MASK one of ones3x3,
// ones15x15, ellipse5x5, disk11x11, asym5x7, sparse1xN. The image is half
// true.
#include <dlfcn.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "images.h"
#include "masks.h"
#include "paired_calls.h"

namespace {

using Exported = void (*)(const unsigned char*, const double*, double, const unsigned char*,
                          const double*, double, unsigned char*);

Exported function_in(void* library, const char* name) {
  auto* function = reinterpret_cast<Exported>(dlsym(library, name));
  if (function == nullptr) {
    std::fprintf(stderr, "no %s: %s\n", name, dlerror());
    std::exit(2);
  }
  return function;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 9 || (argc - 7) % 2 != 0) {
    std::fprintf(
        stderr,
        "usage: %s OLD.so NEW.so ROWS COLS THREADS PAIRS FUNCTION MASK [FUNCTION MASK...]\n",
        argv[0]);
    return 2;
  }
  void* builds[2] = {dlopen(argv[1], RTLD_NOW | RTLD_LOCAL),
                     dlopen(argv[2], RTLD_NOW | RTLD_LOCAL)};
  if (builds[0] == nullptr || builds[1] == nullptr) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  bench::PairedSetup setup = bench::paired_setup(argv);
  const auto [rows, cols, threads, pairs, in, outs] =
      std::tie(setup.rows, setup.cols, setup.threads, setup.pairs, *setup.in, setup.outs);
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  const double in_size[2] = {double(rows), double(cols)};
  for (int arg = 7; arg < argc; arg += 2) {
    const bench::Mask mask = bench::mask_named_or_exit(argv[arg + 1]);
    const double mask_size[2] = {double(mask.size[0]), double(mask.size[1])};
    const Exported functions[2] = {function_in(builds[0], argv[arg]),
                                   function_in(builds[1], argv[arg])};
    const bench::PairedTimes times = bench::time_in_pairs(pairs, [&](int build) {
      functions[build](in.data(), in_size, 2, mask.elements.data(), mask_size, 2,
                       outs[build].data());
    });
    std::printf("%-26s %-10s %ux%u %2dt  old %.3f ms  new %.3f ms  new/old %.3f%s\n", argv[arg],
                argv[arg + 1], rows, cols, threads, times.first_ms, times.second_ms, times.ratio,
                outs[0] == outs[1] ? "" : "  OUTPUTS DIFFER");
  }
}

// Two instruction sets of this build in one process, timed in alternating
// pairs of calls on the same buffers, each call with one set forced through
// Highway's test hook: the ratio of each pair (second set over first) and
// their median. Unlike two builds loaded side by side, both sides run the
// same code from the same library, so nothing but the vectors differs.
//
// Usage: tavmorphop_paired_targets SET SET ROWS COLS THREADS PAIRS
//                                  FUNCTION MASK [FUNCTION MASK...]
// SET is a name Highway gives a target this processor runs (AVX2, AVX3,
// SSE4); FUNCTION an exported name (erode_binary_twod_tbb); MASK as for
// tavmorphop_paired_builds. The image is half true.
#include <hwy/targets.h>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "images.h"
#include "masks.h"
#include "nd/nd_morphology.h"
#include "ones33_morphology.h"
#include "paired_calls.h"
#include "twod_morphology.h"

namespace {

using Driver = void (*)(const unsigned char*, std::uint32_t, std::uint32_t, const unsigned char*,
                        const std::uint32_t*, std::uint32_t, unsigned char*);

template <auto Kernel>
void general(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
             const unsigned char* mask, const std::uint32_t* mask_size, std::uint32_t mask_dims,
             unsigned char* out) {
  const std::uint32_t in_size[2] = {rows, cols};
  Kernel(in, in_size, 2, mask, mask_size, mask_dims, out);
}

// The kernels' drivers under the exported names.
Driver driver_named(const std::string& name) {
  const struct {
    const char* name;
    Driver driver;
  } kDrivers[] = {{"dilate_binary_tbb", general<tavmorphop::dilate_binary>},
                  {"erode_binary_tbb", general<tavmorphop::erode_binary>},
                  {"dilate_binary_twod_tbb", tavmorphop::dilate_binary_twod},
                  {"erode_binary_twod_tbb", tavmorphop::erode_binary_twod},
                  {"dilate_binary_ones33_tbb", tavmorphop::dilate_binary_ones33},
                  {"erode_binary_ones33_tbb", tavmorphop::erode_binary_ones33}};
  for (const auto& d : kDrivers)
    if (name == d.name) return d.driver;
  std::fprintf(stderr, "unknown function %s\n", name.c_str());
  std::exit(2);
}

std::int64_t target_named(const char* name) {
  for (const std::int64_t target : hwy::SupportedAndGeneratedTargets())
    if (std::strcmp(hwy::TargetName(target), name) == 0) return target;
  std::fprintf(stderr, "%s is not an instruction set of this build and processor\n", name);
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 9 || (argc - 7) % 2 != 0) {
    std::fprintf(stderr,
                 "usage: %s SET SET ROWS COLS THREADS PAIRS FUNCTION MASK [FUNCTION MASK...]\n",
                 argv[0]);
    return 2;
  }
  const std::int64_t targets[2] = {target_named(argv[1]), target_named(argv[2])};
  bench::PairedSetup setup = bench::paired_setup(argv);
  const auto [rows, cols, threads, pairs, in, outs] =
      std::tie(setup.rows, setup.cols, setup.threads, setup.pairs, *setup.in, setup.outs);
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  for (int arg = 7; arg < argc; arg += 2) {
    const bench::Mask mask = bench::mask_named_or_exit(argv[arg + 1]);
    const Driver driver = driver_named(argv[arg]);
    const bench::PairedTimes times = bench::time_in_pairs(pairs, [&](int set) {
      hwy::SetSupportedTargetsForTest(targets[set]);
      driver(in.data(), rows, cols, mask.elements.data(), mask.size.data(), 2, outs[set].data());
    });
    std::printf("%-26s %-10s %ux%u %2dt  %s %.3f ms  %s %.3f ms  ratio %.3f%s\n", argv[arg],
                argv[arg + 1], rows, cols, threads, argv[1], times.first_ms, argv[2],
                times.second_ms, times.ratio, outs[0] == outs[1] ? "" : "  OUTPUTS DIFFER");
  }
  hwy::SetSupportedTargetsForTest(0);
}

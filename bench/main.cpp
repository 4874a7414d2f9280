// The benchmark of this library against OpenCV, Leptonica, libvips and the
// memory-copy limits.
//
// Usage: tavmorphop_bench [--quick] [--filter REGEX] [Google Benchmark flags]
//   --quick          one two-dimensional size and a small volume, fewer repetitions
//   --filter REGEX   only the rows whose label matches, e.g. "erode twod .* disk";
//                    a label reads "dilate twod 4096x4096 p50 disk11x11"
//
// Every output is compared with OpenCV's before anything is timed, and each
// peer's mapping onto our conventions with our own results on small images;
// a difference stops the run with exit status 1. The tables go to stdout,
// progress to stderr.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tbb/info.h>
#include <opencv2/core.hpp>

#include "border_shares.h"
#include "leptonica_peer.h"
#include "paired_ratios.h"
#include "registration.h"
#include "results_table.h"
#include "verification.h"
#include "vips_peer.h"
#include "workloads.h"

namespace {

struct Options {
  bool quick = false;
  std::string filter = ".*";
};

// Takes our own flags out of argv and leaves the rest to Google Benchmark.
Options take_own_options(int& argc, char** argv) {
  Options options;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") {
      options.quick = true;
    } else if (arg == "--filter" && i + 1 < argc) {
      options.filter = argv[++i];
    } else if (arg.rfind("--filter=", 0) == 0) {
      options.filter = arg.substr(std::strlen("--filter="));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return options;
}

// The processor's name as the kernel reports it, for the table's heading.
std::string cpu_model() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  const std::string key = "model name";
  for (std::string line; std::getline(cpuinfo, line);) {
    if (line.rfind(key, 0) == 0) {
      const std::size_t colon = line.find(':');
      if (colon != std::string::npos && colon + 2 <= line.size()) return line.substr(colon + 2);
    }
  }
  return "unknown processor";
}

std::vector<bench::Workload> selected_rows(const Options& options) {
  const std::regex filter(options.filter);
  std::vector<bench::Workload> rows;
  for (bench::Workload& row : bench::workloads(options.quick)) {
    if (std::regex_search(row.label(), filter)) rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options options = take_own_options(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

    const std::vector<bench::Workload> rows = selected_rows(options);
    if (rows.empty()) {
      std::fprintf(stderr, "no row matches the filter \"%s\"\n", options.filter.c_str());
      return 2;
    }
    const int all_threads = tbb::info::default_concurrency();
    // OpenCV runs on one thread everywhere: alone as the serial peer, and in
    // each stripe of the parallel peer, where oneTBB supplies the threads.
    cv::setNumThreads(1);

    bench::check_peer_mappings();
    bench::verify_workloads(rows, all_threads);

    // Five repetitions in a full run: a median of three was still moved by a
    // single repetition that another process on the machine disturbed.
    const bench::TimingPlan plan =
        options.quick ? bench::TimingPlan{3, 0.02} : bench::TimingPlan{5, 0.1};
    bench::register_benchmarks(rows, all_threads, plan);
    bench::MedianRecorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);
    benchmark::Shutdown();
    const bench::PairingPlan pairing =
        options.quick ? bench::PairingPlan{5, 0.02} : bench::PairingPlan{15, 0.25};
    const bench::RatiosByRow paired =
        bench::measure_paired_ratios(rows, all_threads, recorder.medians(), pairing);
    const bench::BorderSharesByRow borders =
        bench::measure_border_shares(rows, all_threads, pairing);

    std::cout << cpu_model() << ", " << all_threads << " threads, OpenCV " << CV_VERSION << ", "
              << bench::leptonica_version() << ", libvips " << bench::libvips_version()
              << (options.quick ? ", quick mode" : "") << "\n";
    bench::print_tables(std::cout, rows, recorder.medians(), paired, borders, all_threads);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "\nerror: %s\n", error.what());
    return 1;
  }
}

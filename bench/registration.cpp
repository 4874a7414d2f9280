#include "registration.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "copy_limits.h"
#include "opencv_peer.h"
#include "tavmorphop_binary_tbb.h"

namespace bench {
namespace {

// The timed call: fills `out` from the image's bytes.
using Timed = std::function<void(const unsigned char* in, unsigned char* out)>;

class Registry {
 public:
  explicit Registry(const TimingPlan& plan) : plan_(plan) {}

  // Registers `timed` on the image under `name` unless that name exists: rows
  // that share a peer time it once. The thread limit holds for the whole
  // benchmark, so the library, OpenCV's stripes and the copy see the same
  // number of threads.
  void add(const std::string& name, const Sizes& image_size, Content content, int threads,
           Timed timed) {
    if (!names_.insert(name).second) return;
    const Bytes* in = &image(image_size, content);
    benchmark::RegisterBenchmark(name.c_str(),
                                 [in, threads, timed](benchmark::State& state) {
                                   const tbb::global_control limit(
                                       tbb::global_control::max_allowed_parallelism, threads);
                                   // Filled, so that no page is first touched while timed.
                                   Bytes out(in->size(), 0xAB);
                                   for (auto _ : state) {
                                     timed(in->data(), out.data());
                                     benchmark::DoNotOptimize(out.data());
                                     benchmark::ClobberMemory();
                                   }
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(plan_.min_seconds_per_repetition)
        ->Repetitions(plan_.repetitions)
        ->DisplayAggregatesOnly();
  }

 private:
  TimingPlan plan_;
  std::set<std::string> names_;
};

}  // namespace

void register_benchmarks(const std::vector<Workload>& rows, int all_threads,
                         const TimingPlan& plan) {
  Registry registry(plan);
  for (const Workload& row : rows) {
    const OursCall ours(row);
    for (const int threads : {1, all_threads}) {
      registry.add(ours_name(row, threads), row.image_size, row.content, threads, ours);
    }
    if (row.has_opencv_peer()) {
      const OpencvKernel kernel = opencv_kernel(row.mask, row.operation);
      const Operation operation = row.operation;
      const Sizes size = row.image_size;
      registry.add(opencv_name(row), size, row.content, 1,
                   [=](const unsigned char* in, unsigned char* out) {
                     opencv_morphology(operation, in, size, kernel, out);
                   });
      registry.add(opencv_stripes_name(row, all_threads), size, row.content, all_threads,
                   [=](const unsigned char* in, unsigned char* out) {
                     opencv_morphology_stripes(operation, in, size, kernel, out);
                   });
    }
    if (row.has_center_plane_yardstick()) {
      // The call keeps a pointer to the mask, which the closure owns.
      const auto plane = std::make_shared<const Mask>(center_plane(row.mask));
      const Sizes& size = row.image_size;
      const ExportedFunction function =
          row.operation == Operation::kDilate ? dilate_binary_twod_tbb : erode_binary_twod_tbb;
      const OursCall twod(function, {size[0], size[1] * size[2]}, *plane);
      registry.add(center_plane_name(row), size, row.content, 1,
                   [plane, twod](const unsigned char* in, unsigned char* out) { twod(in, out); });
    }
    const std::size_t count = element_count(row.image_size);
    registry.add(
        memcpy_name(row.image_size), row.image_size, row.content, 1,
        [count](const unsigned char* in, unsigned char* out) { copy_serial(in, count, out); });
    registry.add(
        parallel_copy_name(row.image_size, all_threads), row.image_size, row.content, all_threads,
        [count](const unsigned char* in, unsigned char* out) { copy_parallel(in, count, out); });
  }
}

}  // namespace bench

/*
 * Turns the selected rows into Google Benchmark entries. register_benchmarks gets a row's
 * callables from row_calls and passes them to a Registry, which registers a lambda for each new
 * name. Nothing is timed here: the lambdas run after the Registry is gone, so they capture the
 * callable and thread count by value.
 */
#include "registration.h"

#include <set>
#include <string>

#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include "copy_limits.h"
#include "row_calls.h"

namespace bench {
namespace {

class Registry {
 public:
  explicit Registry(const TimingPlan& plan) : plan_(plan) {}

  // Registers `timed` on the image under `name` unless that name exists: rows
  // that share a peer time it once. The thread limit holds for the whole
  // benchmark, so the library, OpenCV's stripes and the copy see the same
  // number of threads.
  void add(const std::string& name, const Sizes& image_size, Content content, int threads,
           bool single_call, Timed timed) {
    // The first registration wins with its image and callable. Copy names carry only method, size
    // and threads, so a later row of the same size but other content adds no copy timing.
    if (!names_.insert(name).second) return;
    // The lambda keeps this pointer until the benchmark runs, so the image must stay at its
    // address until then.
    const Bytes* in = &image(image_size, content);
    benchmark::internal::Benchmark* const timing =
        benchmark::RegisterBenchmark(name.c_str(), [in, threads, timed](benchmark::State& state) {
          const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
          // Filled, so that no page is first touched while timed.
          Bytes out(in->size(), 0xAB);
          for (auto _ : state) {
            timed(in->data(), out.data());
            // These two calls make the compiler treat the output as used, so it cannot drop the
            // writes being timed.
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
          }
        });
    // Wall time counts here, since the calling thread's CPU time would miss the work of the other
    // TBB threads.
    timing->UseRealTime()->Unit(benchmark::kMillisecond);
    if (single_call)
      timing->Iterations(1)->Repetitions(1);
    else
      timing->MinTime(plan_.min_seconds_per_repetition)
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
    const RowCalls calls = row_calls(row);
    const Sizes& size = row.image_size;
    const bool single = row.single_calls;
    // With all_threads equal to 1 both passes build the same name, and add drops the second.
    for (const int threads : {1, all_threads}) {
      registry.add(ours_name(row, threads), size, row.content, threads, single, calls.ours);
    }
    // The OpenCV callable stands for the whole group: without it the Leptonica and libvips entries
    // are left out too.
    if (calls.opencv) {
      registry.add(opencv_name(row), size, row.content, 1, single, calls.opencv);
      registry.add(opencv_stripes_name(row, all_threads), size, row.content, all_threads, single,
                   calls.opencv_stripes);
      registry.add(leptonica_name(row), size, row.content, 1, single, calls.leptonica);
      registry.add(leptonica_bytes_name(row), size, row.content, 1, single, calls.leptonica_bytes);
      registry.add(vips_name(row, 1), size, row.content, 1, single, calls.vips_one);
      registry.add(vips_name(row, all_threads), size, row.content, all_threads, single,
                   calls.vips_all);
    }
    if (calls.center_plane)
      registry.add(center_plane_name(row), size, row.content, 1, single, calls.center_plane);
    const std::span<const CopyMethod> methods = copy_methods();
    for (std::size_t m = 0; m < methods.size(); ++m) {
      // The callables are matched to the methods by index, so row_calls must fill both vectors in
      // the order of copy_methods().
      registry.add(copy_name(methods[m].name, size), size, row.content, 1, single, calls.copies[m]);
      registry.add(parallel_copy_name(methods[m].name, size, all_threads), size, row.content,
                   all_threads, single, calls.parallel_copies[m]);
    }
  }
}

}  // namespace bench

/*
 * Calls the kernels directly with a hook that stores a clock reading between their two passes, so
 * a single call yields both the border time and the total. The entry point caps oneTBB's
 * parallelism, measures each row that has such a kernel, prints progress to stderr and files the
 * medians under the row's label. Rows without one are left out of the result.
 */
#include "border_shares.h"

#include <chrono>
#include <cstdio>
#include <optional>

#include <tbb/global_control.h>

#include "images.h"
#include "ones33_morphology.h"
#include "twod_morphology.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// A kernel driver that calls its hook between the passes.
using ObservedKernel = void (*)(const unsigned char*, std::uint32_t, std::uint32_t,
                                const unsigned char*, const std::uint32_t*, std::uint32_t,
                                unsigned char*, const tavmorphop::BetweenPasses&);

std::optional<ObservedKernel> observed_kernel(const Workload& row) {
  const bool dilate = row.operation == Operation::kDilate;
  // Both hooked drivers take exactly two image dimensions; the empty result makes the caller skip
  // the row.
  if (row.image_size.size() != 2) return std::nullopt;
  if (row.implementation.name == "twod")
    return dilate ? tavmorphop::dilate_binary_twod_with_hook
                  : tavmorphop::erode_binary_twod_with_hook;
  if (row.implementation.name == "ones33")
    return dilate ? tavmorphop::dilate_binary_ones33_with_hook
                  : tavmorphop::erode_binary_ones33_with_hook;
  return std::nullopt;
}

BorderShare measure(ObservedKernel kernel, const Workload& row, const PairingPlan& plan) {
  const Bytes& in = image(row.image_size, row.content);
  Bytes out(in.size(), 0xAB);
  const std::uint32_t rows = row.image_size[0];
  const std::uint32_t cols = row.image_size[1];
  const auto mask_dims = static_cast<std::uint32_t>(row.mask.size.size());
  Clock::time_point between_passes;
  // The lambda captures nothing and reaches between_passes through the pointer stored beside it,
  // so that variable must outlive the calls. Each call overwrites the previous reading.
  const tavmorphop::BetweenPasses mark{
      [](void* at) { *static_cast<Clock::time_point*>(at) = Clock::now(); }, &between_passes};
  const auto call = [&] {
    kernel(in.data(), rows, cols, row.mask.elements.data(), row.mask.size.data(), mask_dims,
           out.data(), mark);
  };
  call();  // not timed: the first call touches the output's pages
  std::vector<double> border_seconds;
  std::vector<double> shares;
  const Clock::time_point start = Clock::now();
  while (wants_more(plan, shares.size(),
                    std::chrono::duration<double>(Clock::now() - start).count())) {
    const Clock::time_point before = Clock::now();
    call();
    const Clock::time_point after = Clock::now();
    // With the start at 0 ms, the hook at 8 ms and the end at 10 ms, the border takes 2 ms and its
    // share is 0.2.
    const double border = std::chrono::duration<double>(after - between_passes).count();
    border_seconds.push_back(border);
    shares.push_back(border / std::chrono::duration<double>(after - before).count());
  }
  // The medians are taken separately, so they may come from different calls.
  return {median(std::move(border_seconds)), median(std::move(shares))};
}

}  // namespace

BorderSharesByRow measure_border_shares(const std::vector<Workload>& rows, int all_threads,
                                        const PairingPlan& plan) {
  // The cap lasts only as long as this object, which therefore has to live through the whole loop.
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, all_threads);
  BorderSharesByRow result;
  for (const Workload& row : rows) {
    const std::optional<ObservedKernel> kernel = observed_kernel(row);
    if (!kernel) continue;
    // One call after the first for the rows of single calls.
    const BorderShare share = measure(*kernel, row, row.single_calls ? PairingPlan{1, 0.0} : plan);
    std::fprintf(stderr, "border %-50s %8.3f ms %5.1f %%\n", row.label().c_str(),
                 share.border_seconds * 1e3, share.share * 100);
    // emplace does not overwrite, so a repeated label keeps its first measurement.
    result.emplace(row.label(), share);
  }
  return result;
}

}  // namespace bench

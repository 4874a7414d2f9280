#include "paired_ratios.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include <tbb/global_control.h>

#include "images.h"
#include "row_calls.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Enough pairs for a stable median of the shortest calls.
constexpr std::size_t kMaxPairs = 2001;

double seconds_of(const Timed& call, const unsigned char* in, unsigned char* out) {
  const Clock::time_point start = Clock::now();
  call(in, out);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One side of a comparison: a call and the image it reads.
struct Side {
  const Timed& call;
  const Bytes& image;

  double seconds(unsigned char* out) const { return seconds_of(call, image.data(), out); }
};

// Median over pairs of ours / peer. Both write the same output, so that the
// bytes in the cache are those of a run of repeated calls, as the
// repetitions time them; which of the two goes first alternates.
double paired_ratio(const Side& ours, const Side& peer, int threads, const PairingPlan& plan) {
  if (!peer.call) return std::numeric_limits<double>::quiet_NaN();
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  // Filled, so that no page is first touched while timed; one call of each
  // before timing.
  Bytes out(ours.image.size(), 0xAB);
  ours.seconds(out.data());
  peer.seconds(out.data());
  std::vector<double> ratios;
  const Clock::time_point start = Clock::now();
  const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - start).count(); };
  while (wants_more(plan, ratios.size(), elapsed())) {
    double ours_seconds = 0;
    double peer_seconds = 0;
    if (ratios.size() % 2 == 0) {
      ours_seconds = ours.seconds(out.data());
      peer_seconds = peer.seconds(out.data());
    } else {
      peer_seconds = peer.seconds(out.data());
      ours_seconds = ours.seconds(out.data());
    }
    ratios.push_back(ours_seconds / peer_seconds);
  }
  return median(std::move(ratios));
}

// Ours over the fastest of `copies`, each paired with ours in turn.
double paired_ratio_to_fastest(const Side& ours, const std::vector<Timed>& copies, int threads,
                               const PairingPlan& plan) {
  Largest largest;
  for (const Timed& copy : copies)
    largest.add(paired_ratio(ours, Side{copy, ours.image}, threads, plan));
  return largest.value();
}

// Whether a peer's repetitions were faster at all threads than at one; at
// all threads when either was not timed.
bool faster_on_all_threads(const Medians& medians, const std::string& one_thread,
                           const std::string& all_threads) {
  const auto one = medians.find(one_thread);
  const auto all = medians.find(all_threads);
  return one == medians.end() || all == medians.end() || all->second <= one->second;
}

}  // namespace

bool wants_more(const PairingPlan& plan, std::size_t count, double seconds) {
  return count < plan.min_pairs || (seconds < plan.min_seconds && count < kMaxPairs);
}

double median(std::vector<double> values) {
  const std::size_t middle = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + middle, values.end());
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle] + *std::max_element(values.begin(), values.begin() + middle)) / 2;
}

RatiosByRow measure_paired_ratios(const std::vector<Workload>& rows, int all_threads,
                                  const Medians& medians, const PairingPlan& plan) {
  RatiosByRow result;
  for (const Workload& row : rows) {
    if (row.single_calls) continue;
    const RowCalls calls = row_calls(row);
    const Side ours{calls.ours, image(row.image_size, row.content)};
    const auto against = [&](const Timed& peer) { return Side{peer, ours.image}; };
    // The same call on the half-true image, for the rows of other contents.
    const Timed none;
    const Side half_true{row.content == Content::kHalfTrue ? none : calls.ours,
                         image(row.image_size, Content::kHalfTrue)};
    PairedRatios ratios;
    ratios.opencv_one = paired_ratio(ours, against(calls.opencv), 1, plan);
    ratios.leptonica_one = paired_ratio(ours, against(calls.leptonica), 1, plan);
    ratios.leptonica_bytes_one = paired_ratio(ours, against(calls.leptonica_bytes), 1, plan);
    ratios.vips_one = paired_ratio(ours, against(calls.vips_one), 1, plan);
    ratios.copy_one = paired_ratio_to_fastest(ours, calls.copies, 1, plan);
    ratios.center_plane_one = paired_ratio(ours, against(calls.center_plane), 1, plan);
    ratios.half_true_one = paired_ratio(ours, half_true, 1, plan);
    if (row.has_twod_peers()) {
      ratios.opencv_all_on_stripes =
          faster_on_all_threads(medians, opencv_name(row), opencv_stripes_name(row, all_threads));
      ratios.opencv_all = paired_ratio(
          ours, against(ratios.opencv_all_on_stripes ? calls.opencv_stripes : calls.opencv),
          all_threads, plan);
      ratios.leptonica_all = paired_ratio(ours, against(calls.leptonica), all_threads, plan);
      ratios.vips_all_on_all_threads =
          faster_on_all_threads(medians, vips_name(row, 1), vips_name(row, all_threads));
      ratios.vips_all = paired_ratio(
          ours, against(ratios.vips_all_on_all_threads ? calls.vips_all : calls.vips_one),
          all_threads, plan);
    }
    ratios.parallel_copy_all =
        paired_ratio_to_fastest(ours, calls.parallel_copies, all_threads, plan);
    ratios.half_true_all = paired_ratio(ours, half_true, all_threads, plan);
    std::fprintf(stderr,
                 "paired %-50s 1t: OpenCV %.2f Leptonica %.2f (bytes %.2f) libvips %.2f"
                 " copy %.2f; %dt: OpenCV %.2f Leptonica %.2f libvips %.2f copy %.2f\n",
                 row.label().c_str(), ratios.opencv_one, ratios.leptonica_one,
                 ratios.leptonica_bytes_one, ratios.vips_one, ratios.copy_one, all_threads,
                 ratios.opencv_all, ratios.leptonica_all, ratios.vips_all,
                 ratios.parallel_copy_all);
    result.emplace(row.label(), ratios);
  }
  return result;
}

}  // namespace bench

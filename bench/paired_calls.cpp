/*
 * Reads the drivers' shared arguments, prepares the buffers and times two variants in alternating
 * order. paired_setup raises the pair count to at least 1, which leaves time_in_pairs a sample for
 * its medians.
 */
#include "paired_calls.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

namespace bench {
namespace {

double median(std::vector<double> values) {
  // A partial sort is enough to place the middle value; an even count yields the upper of the two,
  // index 2 of 4. The values must not be empty.
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

}  // namespace

PairedSetup paired_setup(char** argv) {
  PairedSetup setup{static_cast<std::uint32_t>(std::atol(argv[3])),
                    static_cast<std::uint32_t>(std::atol(argv[4])),
                    std::atoi(argv[5]),
                    std::max(1, std::atoi(argv[6])),
                    nullptr,
                    {}};
  setup.in = &image({setup.rows, setup.cols}, Content::kHalfTrue);
  for (Bytes& out : setup.outs) out.assign(setup.in->size(), 0);
  return setup;
}

PairedTimes time_in_pairs(int pairs, const std::function<void(int)>& call) {
  const auto time = [&](int variant) {
    const auto start = std::chrono::steady_clock::now();
    call(variant);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  std::vector<double> ratios, first_ms, second_ms;
  constexpr int kWarmup = 3;
  for (int p = 0; p < pairs + kWarmup; ++p) {
    double t[2];
    // Warm-up takes p = 0 to 2, so the first pair kept, p = 3, starts with variant 1.
    const int first = p % 2;
    t[first] = time(first);
    t[1 - first] = time(1 - first);
    if (p < kWarmup) continue;
    ratios.push_back(t[1] / t[0]);
    first_ms.push_back(t[0]);
    second_ms.push_back(t[1]);
  }
  return {median(first_ms), median(second_ms), median(ratios)};
}

}  // namespace bench

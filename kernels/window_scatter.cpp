#include "window_scatter.h"

#include <algorithm>
#include <tuple>

#include "simd/logical_reduce.h"
#include "simd/logical_windows.h"

namespace tavmorphop {

WindowScatter::WindowScatter(unsigned int along, std::int32_t min_along, std::int32_t max_along,
                             unsigned int across, std::int32_t min_across, std::int32_t max_across,
                             std::uint32_t length)
    : along_(along),
      across_(across),
      min_across_(min_across),
      pad_(static_cast<std::uint32_t>(max_along - min_along) + 1),
      line_(std::size_t{length} + 2 * std::size_t{pad_}, 0),
      window_(std::size_t{length} + std::size_t{pad_}),
      counts_(static_cast<std::size_t>(max_across - min_across) + 2) {}

void WindowScatter::store(const NeighborhoodRunProcessor& processor,
                          std::span<unsigned char* const> targets) {
  // The neighbors by target line, each line's in the processor's order: in
  // mask order their offsets along come ascending, and consecutive ones join.
  const auto line_of = [&](const NeighborhoodRunProcessor::ClippedNeighbor& k) {
    return static_cast<std::size_t>(k.subscript_offsets[across_] - min_across_);
  };
  std::fill(counts_.begin(), counts_.end(), 0);
  for (const auto& k : processor) ++counts_[line_of(k) + 1];
  for (std::size_t i = 1; i < counts_.size(); ++i) counts_[i] += counts_[i - 1];
  sorted_.resize(counts_.back());
  for (const auto& k : processor) sorted_[counts_[line_of(k)]++] = &k;

  runs_.clear();
  for (const auto* k : sorted_) {
    unsigned char* target = targets[line_of(*k)];
    if (target == nullptr) continue;
    const std::int32_t s = k->subscript_offsets[along_];
    const std::int64_t lo = std::int64_t{k->first} + s;
    const std::int64_t hi = std::int64_t{k->end} + s;
    if (!runs_.empty() && runs_.back().target == target && runs_.back().last + 1 == s) {
      Run& run = runs_.back();
      run.last = s;
      run.lo = std::min(run.lo, lo);
      run.hi = std::max(run.hi, hi);
    } else {
      runs_.push_back({s, s, lo, hi, target});
    }
  }

  // One window per set of offsets, over the target positions of all runs
  // that take it: window[x - lo] is nonzero where line[x - s] is for some
  // s in [first, last]. Every such x lies in the image (each run's
  // positions do, and so does what lies between), so line positions
  // outside the run are the zeros around it.
  std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) {
    return std::tie(a.first, a.last) < std::tie(b.first, b.last);
  });
  for (std::size_t i = 0; i < runs_.size();) {
    std::size_t j = i;
    std::int64_t lo = runs_[i].lo;
    std::int64_t hi = runs_[i].hi;
    for (; j < runs_.size() && runs_[j].first == runs_[i].first && runs_[j].last == runs_[i].last;
         ++j) {
      lo = std::min(lo, runs_[j].lo);
      hi = std::max(hi, runs_[j].hi);
    }
    const unsigned char* source = line() + (lo - runs_[i].last);
    const simd::WindowTerm term{&source, 1,
                                static_cast<std::uint32_t>(runs_[i].last - runs_[i].first + 1)};
    simd::any_true_windows(&term, 1, window_.data(), static_cast<std::size_t>(hi - lo));
    for (; i < j; ++i) {
      const Run& run = runs_[i];
      unsigned char* target = run.target + run.lo;
      const unsigned char* sources[2] = {target, window_.data() + (run.lo - lo)};
      simd::max_of(sources, 2, target, static_cast<std::size_t>(run.hi - run.lo));
    }
  }
}

}  // namespace tavmorphop

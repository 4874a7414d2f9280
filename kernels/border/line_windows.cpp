#include "border/line_windows.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <tuple>

#include "simd/logical_reduce.h"
#include "simd/logical_windows.h"

namespace tavmorphop {
namespace {

bool same_along(const auto& a, const auto& b) {
  return a.first == b.first && a.last == b.last;
}

// Runs of at most this many neighbors are read straight from the line, a
// load per neighbor, in one pass with the other short runs into the same
// line; longer ones go through a window, whose pyramid costs fewer passes.
constexpr std::int32_t kMaxDirectRun = 4;

bool is_direct(const auto& run) {
  return run.last - run.first < kMaxDirectRun;
}

// out[i] = 1 where some (kAny) or every (kAll) source is nonzero at i, for i
// in [0, n); out is one of the sources.
void reduce_into(Combine combine, std::span<const unsigned char* const> sources, unsigned char* out,
                 std::size_t n) {
  if (combine == Combine::kAny)
    simd::any_true(sources.data(), sources.size(), out, n);
  else
    simd::all_true(sources.data(), sources.size(), out, n);
}

}  // namespace

LineWindows::LineWindows(unsigned int along, std::int32_t min_along, std::int32_t max_along,
                         unsigned int across, std::uint32_t length)
    : along_(along),
      across_(across),
      length_(length),
      pad_(static_cast<std::uint32_t>(max_along - min_along) + 1),
      line_(std::size_t{length} + 2 * std::size_t{pad_}, 0),
      combined_(line_.size()),
      window_(std::size_t{length} + pad_) {}

void LineWindows::make_runs(const NeighborhoodRunProcessor& processor, bool landing) {
  runs_.clear();
  for (const auto& line : processor.lines()) {
    const std::int32_t first = line.low.subscript_offsets[along_];
    const std::int32_t last = line.high.subscript_offsets[along_];
    // Run positions where some neighbor is inside, or where they land.
    const std::int64_t lo =
        landing ? std::int64_t{line.low.first} + first : std::int64_t{line.high.first};
    const std::int64_t hi =
        landing ? std::int64_t{line.high.end} + last : std::int64_t{line.low.end};
    runs_.push_back({line.low.subscript_offsets[across_], first, last, lo, hi});
  }
}

std::size_t LineWindows::same_offsets(std::size_t begin, std::int64_t& lo, std::int64_t& hi) const {
  lo = runs_[begin].lo;
  hi = runs_[begin].hi;
  std::size_t end = begin;
  for (; end < runs_.size() && same_along(runs_[end], runs_[begin]); ++end) {
    lo = std::min(lo, runs_[end].lo);
    hi = std::max(hi, runs_[end].hi);
  }
  return end;
}

void LineWindows::window(const unsigned char* src, std::int32_t first, std::int32_t last,
                         std::int64_t lo, std::int64_t hi, Combine combine) {
  const unsigned char* start = src + lo + first;
  const simd::WindowTerm term{&start, 1, static_cast<std::uint32_t>(last - first + 1)};
  const auto n = static_cast<std::size_t>(hi - lo);
  if (combine == Combine::kAny)
    simd::any_true_windows(&term, 1, window_.data(), n);
  else
    simd::all_true_windows(&term, 1, window_.data(), n);
}

void LineWindows::combine_window(const Run& run, std::int64_t lo, Combine combine,
                                 unsigned char* acc) {
  const unsigned char* sources[2] = {acc + run.lo, window_.data() + (run.lo - lo)};
  combine_bytes(combine, sources, 2, acc + run.lo, static_cast<std::size_t>(run.hi - run.lo));
}

void LineWindows::store(const NeighborhoodRunProcessor& processor,
                        LinesAcross<unsigned char> targets) {
  make_runs(processor, true);
  const auto target = [&](const Run& run) { return targets(run.across); };
  std::erase_if(runs_, [&](const Run& run) { return target(run) == nullptr; });
  // Short runs, per target line: position x takes line[x - s] for each of
  // their offsets s, over all their landing positions. Outside one run's
  // landing positions x - s lies in the zeros beside the line, so the
  // positions the others add take nothing from it.
  std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) {
    return std::tie(a.across, a.first, a.last) < std::tie(b.across, b.first, b.last);
  });
  for (std::size_t i = 0; i < runs_.size();) {
    unsigned char* const into = target(runs_[i]);
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    shifts_.clear();
    for (; i < runs_.size() && target(runs_[i]) == into; ++i) {
      const Run& run = runs_[i];
      if (!is_direct(run)) continue;
      lo = shifts_.empty() ? run.lo : std::min(lo, run.lo);
      hi = shifts_.empty() ? run.hi : std::max(hi, run.hi);
      for (std::int32_t s = run.first; s <= run.last; ++s) shifts_.push_back(s);
    }
    if (shifts_.empty() || lo >= hi) continue;
    sources_.assign(1, into + lo);
    for (const std::int32_t s : shifts_) sources_.push_back(line() + lo - s);
    reduce_into(Combine::kAny, sources_, into + lo, static_cast<std::size_t>(hi - lo));
  }
  // A long run's neighbors at s store line[p] at p + s, so target position x
  // takes line[x - s]: the window of the line from x - last. Runs of the same
  // offsets share it, over all their target positions.
  std::erase_if(runs_, [](const Run& run) { return is_direct(run); });
  std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) {
    return std::tie(a.first, a.last) < std::tie(b.first, b.last);
  });
  for (std::size_t i = 0; i < runs_.size();) {
    std::int64_t lo = 0;
    std::int64_t hi = 0;
    const std::size_t end = same_offsets(i, lo, hi);
    window(line(), -runs_[i].last, -runs_[i].first, lo, hi, Combine::kAny);
    for (; i < end; ++i) combine_window(runs_[i], lo, Combine::kAny, target(runs_[i]));
  }
}

void LineWindows::gather(const NeighborhoodRunProcessor& processor,
                         LinesAcross<const unsigned char> lines, std::int64_t first,
                         std::int64_t end, Combine combine, unsigned char* acc) {
  make_runs(processor, false);
  std::sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) {
    return std::tie(a.across, a.first) < std::tie(b.across, b.first);
  });
  const unsigned char neutral = combine == Combine::kAny ? 0 : 1;
  // Lines whose runs have the same offsets along are combined into one
  // padded line first, then each run of theirs is one window of it.
  done_.assign(runs_.size(), 0);
  for (std::size_t i = 0; i < runs_.size();) {
    std::size_t line_end = i;
    while (line_end < runs_.size() && runs_[line_end].across == runs_[i].across) ++line_end;
    if (done_[i]) {
      i = line_end;
      continue;
    }
    const std::size_t count = line_end - i;
    sources_.clear();
    shared_.assign(runs_.begin() + static_cast<std::ptrdiff_t>(i),
                   runs_.begin() + static_cast<std::ptrdiff_t>(line_end));
    for (std::size_t j = i; j < runs_.size();) {
      std::size_t other_end = j;
      while (other_end < runs_.size() && runs_[other_end].across == runs_[j].across) ++other_end;
      if (!done_[j] && other_end - j == count &&
          std::equal(shared_.begin(), shared_.end(), runs_.begin() + static_cast<std::ptrdiff_t>(j),
                     [](const Run& a, const Run& b) { return same_along(a, b); })) {
        sources_.push_back(lines(runs_[j].across));
        for (std::size_t k = 0; k < count; ++k) {
          done_[j + k] = true;
          shared_[k].lo = std::min(shared_[k].lo, runs_[j + k].lo);
          shared_[k].hi = std::max(shared_[k].hi, runs_[j + k].hi);
        }
      }
      j = other_end;
    }
    // The combined line at positions [-pad, length + pad).
    unsigned char* padded = combined_.data() + pad_;
    const std::int64_t low = -std::int64_t{pad_};
    const std::int64_t high = std::int64_t{length_} + pad_;
    const std::int64_t from = std::clamp(first, low, high);
    const std::int64_t to = std::clamp(end, from, high);
    std::memset(padded + low, neutral, static_cast<std::size_t>(from - low));
    std::memset(padded + to, neutral, static_cast<std::size_t>(high - to));
    for (const unsigned char*& source : sources_) source += from;
    combine_bytes(combine, sources_.data(), sources_.size(), padded + from,
                  static_cast<std::size_t>(to - from));
    // Short runs straight from the combined line over all of acc: outside
    // a run's positions its neighbors read the neutral byte of the padding.
    sources_.assign(1, acc);
    for (const Run& run : shared_) {
      if (is_direct(run)) {
        for (std::int32_t s = run.first; s <= run.last; ++s) sources_.push_back(padded + s);
        continue;
      }
      window(padded, run.first, run.last, run.lo, run.hi, combine);
      combine_window(run, run.lo, combine, acc);
    }
    if (sources_.size() > 1) reduce_into(combine, sources_, acc, length_);
    i = line_end;
  }
}

}  // namespace tavmorphop

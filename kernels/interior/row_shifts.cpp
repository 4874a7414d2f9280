#include "interior/row_shifts.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "simd/logical_reduce.h"

namespace tavmorphop {
namespace {

// Sources per vector pass; more go through further passes that also read
// what the passes before them wrote.
constexpr std::size_t kSourcesPerPass = 64;

// dst[i] for i in [0, n): the combination of shifted[k][i] over k, 0 or 1,
// or the neutral byte without sources.
void combine_shifted(Combine combine, const unsigned char* in, std::ptrdiff_t first,
                     std::span<const std::int32_t> columns, std::size_t rows, unsigned char* dst,
                     std::size_t n) {
  const bool any = combine == Combine::kAny;
  if (columns.empty()) {
    std::memset(dst, any ? 0 : 1, n);
    return;
  }
  const auto pass = any ? simd::any_true : simd::all_true;
  const unsigned char* sources[kSourcesPerPass];
  std::size_t count = 0;
  std::size_t done = 0;
  while (done < columns.size()) {
    if (done > 0) sources[count++] = dst;
    while (count < kSourcesPerPass && done < columns.size())
      sources[count++] =
          in + first + std::ptrdiff_t{columns[done++]} * static_cast<std::ptrdiff_t>(rows);
    pass(sources, count, dst, n);
    count = 0;
  }
}

}  // namespace

bool in_own_row(std::span<const ColumnRun> runs) {
  return !runs.empty() && std::all_of(runs.begin(), runs.end(), [](const ColumnRun& run) {
    return run.first_row == 0 && run.last_row == 0;
  });
}

std::vector<std::int32_t> shift_columns(std::span<const ColumnRun> runs) {
  std::vector<std::int32_t> columns;
  columns.reserve(runs.size());
  for (const ColumnRun& run : runs) columns.push_back(run.column);
  std::sort(columns.begin(), columns.end());
  return columns;
}

void reduce_row_shifts(const WindowJob& job, std::span<const std::int32_t> columns,
                       Combine combine) {
  const ImageRect& target = job.target;
  if (target.first_col >= target.end_col) return;
  const auto rows = static_cast<std::ptrdiff_t>(job.rows);
  // Positions p = c * rows + r of the image, and the positions whose input
  // at column offset q lies in the source's columns: [lo(q), hi(q)), both
  // falling as q rises.
  const std::ptrdiff_t first = target.first_col * rows;
  const std::ptrdiff_t end = target.end_col * rows;
  const auto lo = [&](std::int32_t q) { return (std::ptrdiff_t{job.source.first_col} - q) * rows; };
  const auto hi = [&](std::int32_t q) { return (std::ptrdiff_t{job.source.end_col} - q) * rows; };
  unsigned char* const out = job.output(target.first_col, 0);
  const auto reduce = [&](std::ptrdiff_t a, std::ptrdiff_t b) {
    // The offsets whose input lies in the source all along [a, b).
    const auto from = std::partition_point(columns.begin(), columns.end(),
                                           [&](std::int32_t q) { return lo(q) > a; });
    const auto to =
        std::partition_point(from, columns.end(), [&](std::int32_t q) { return hi(q) >= b; });
    combine_shifted(combine, job.in, a, {from, to}, job.rows, out + (a - first),
                    static_cast<std::size_t>(b - a));
  };
  // Most pieces read the source alone: one pass over their bytes.
  if (lo(columns.front()) <= first && hi(columns.back()) >= end) {
    reduce(first, end);
    return;
  }
  // Near the source's edges, the offsets that read it change at lo(q) and
  // hi(q); between those bounds they stay the same.
  std::vector<std::ptrdiff_t> bounds{first, end};
  for (const std::int32_t q : columns) {
    for (const std::ptrdiff_t p : {lo(q), hi(q)})
      if (p > first && p < end) bounds.push_back(p);
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  for (std::size_t k = 0; k + 1 < bounds.size(); ++k) reduce(bounds[k], bounds[k + 1]);
}

}  // namespace tavmorphop

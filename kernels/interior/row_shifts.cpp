#include "interior/row_shifts.h"

#include <algorithm>
#include <cstddef>

#include "simd/logical_reduce.h"

namespace tavmorphop {
namespace {

// Offsets listed on the stack; more take a heap list. The reduction itself
// takes any count, and the neutral byte for none.
constexpr std::size_t kStackSources = 64;

// dst[i] for i in [0, n): 1 or 0, the combination of the input at first + i
// shifted by each of `columns` whole columns.
void combine_shifted(Combine combine, const unsigned char* in, std::ptrdiff_t first,
                     std::span<const std::int32_t> columns, std::size_t rows, unsigned char* dst,
                     std::size_t n) {
  const unsigned char* on_stack[kStackSources];
  std::vector<const unsigned char*> on_heap;
  const unsigned char** sources = on_stack;
  if (columns.size() > kStackSources) {
    on_heap.resize(columns.size());
    sources = on_heap.data();
  }
  for (std::size_t k = 0; k < columns.size(); ++k)
    sources[k] = in + first + std::ptrdiff_t{columns[k]} * static_cast<std::ptrdiff_t>(rows);
  (combine == Combine::kAny ? simd::any_true : simd::all_true)(sources, columns.size(), dst, n);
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

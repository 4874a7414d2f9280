#include "column_windows.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "rectangle_windows.h"
#include "simd/logical_reduce.h"

namespace tavmorphop {
namespace {

// Loads per output vector for a window of `length` from level k: ceil(length /
// 2^k) pieces of 2^k, the last one overlapping the one before.
std::uint32_t loads_at(std::uint32_t length, int k) {
  return (length + (1u << k) - 1) >> k;
}

// Runs of the same rows in several mask columns (every column of a box, most
// of a disk) form one group: the columns are combined first, across, into one
// column, and the window then runs down that column once.
struct RunGroup {
  std::int32_t first_row;
  std::int32_t last_row;
  std::uint32_t first_column;  // range of the group's column offsets in `columns`
  std::uint32_t end_column;
  int top_level;  // pyramid levels built on the combined column
  bool direct;    // few loads: read the input columns straight, uncombined

  std::uint32_t length() const { return static_cast<std::uint32_t>(last_row - first_row + 1); }
};

// The pyramid level whose two (or few) loads per vector make the window
// cheapest, counting about three vector operations (two loads and a store)
// for every level built.
int best_top_level(std::uint32_t length) {
  int best = 0;
  std::uint32_t best_cost = length;
  for (int k = 1; (1u << k) <= length; ++k) {
    const std::uint32_t cost = 3 * static_cast<std::uint32_t>(k) + loads_at(length, k);
    if (cost < best_cost) {
      best_cost = cost;
      best = k;
    }
  }
  return best;
}

// Groups with at most this many loads read the input directly (the 3-by-3
// block's nine): combining first would cost a store and a pass more.
constexpr std::uint32_t kMaxDirectLoads = 12;

// Output rows per strip: the levels of every group for one strip stay in L1.
constexpr std::uint32_t kStripBytes = 24 * 1024;
constexpr std::uint32_t kMinStripRows = 64;
// Columns at least this tall give the padded rows strips of their own (below).
constexpr std::uint32_t kMinSplitRows = 2048;

// Boxes at least this wide take the rectangle path.
constexpr std::int32_t kMinBoxWidth = 4;

// The runs as one box (one run per column, all of the same rows, the
// columns consecutive) when they form one at least kMinBoxWidth wide.
std::optional<WindowRectangle> wide_box(std::span<const ColumnRun> runs) {
  WindowRectangle box{runs[0].first_row, runs[0].last_row, runs[0].column, runs[0].column};
  for (const ColumnRun& run : runs) {
    if (run.first_row != box.first_row || run.last_row != box.last_row) return std::nullopt;
    box.first_column = std::min(box.first_column, run.column);
    box.last_column = std::max(box.last_column, run.column);
  }
  // Distinct columns (runs are maximal, so a column holding one run of these
  // rows holds no other) filling the range.
  const auto width = static_cast<std::size_t>(box.last_column - box.first_column + 1);
  if (width != runs.size() || box.last_column - box.first_column + 1 < kMinBoxWidth)
    return std::nullopt;
  return box;
}

}  // namespace

std::pmr::vector<ColumnRun> column_runs(std::span<SubscriptOffset> offsets,
                                        std::pmr::memory_resource* memory) {
  const auto by_column_then_row = [](const SubscriptOffset& x, const SubscriptOffset& y) {
    return x.column != y.column ? x.column < y.column : x.row < y.row;
  };
  // Neighbors come in mask order, which is this order already: no sort then.
  if (!std::is_sorted(offsets.begin(), offsets.end(), by_column_then_row))
    std::sort(offsets.begin(), offsets.end(), by_column_then_row);
  std::pmr::vector<ColumnRun> runs(memory);
  runs.reserve(offsets.size());
  // The run being extended stays in a local until it ends, rather than being
  // reached through the vector's end at every offset.
  for (std::size_t k = 0; k < offsets.size();) {
    ColumnRun run{offsets[k].column, offsets[k].row, offsets[k].row};
    for (++k; k < offsets.size() && offsets[k].column == run.column &&
              offsets[k].row == run.last_row + 1;
         ++k)
      run.last_row = offsets[k].row;
    runs.push_back(run);
  }
  return runs;
}

void combine_bytes(Combine combine, const unsigned char* const* sources, std::size_t count,
                   unsigned char* dst, std::size_t n) {
  if (combine == Combine::kAny)
    simd::max_of(sources, count, dst, n);
  else
    simd::min_of(sources, count, dst, n);
}

void reflect(std::span<ColumnRun> runs) {
  for (ColumnRun& run : runs) run = {-run.column, -run.last_row, -run.first_row};
}

void reduce_column_windows(const WindowJob& job, std::span<const ColumnRun> runs, Combine combine,
                           std::pmr::memory_resource* memory) {
  const InteriorRect& target = job.target;
  const InteriorRect& source = job.source;
  if (target.first_row >= target.end_row || target.first_col >= target.end_col) return;
  const std::uint32_t target_rows = target.end_row - target.first_row;
  const bool any = combine == Combine::kAny;
  if (runs.empty()) {
    for (std::uint32_t c = target.first_col; c < target.end_col; ++c)
      std::memset(job.out + std::size_t{c} * job.rows + target.first_row, any ? 0 : 1, target_rows);
    return;
  }
  // A wide box (the 15-by-15 square) is combined across first, one pass
  // over each input column, which a narrow piece repeats least for the
  // columns it reads on either side: 7.1 against 10.9 ms for the window
  // pyramids below on 4096 by 4096 images, one thread. A piece of one
  // column shares nothing across output columns and stays below (32768 by
  // 512 images: 11.2 against 12.8 ms).
  const std::optional<WindowRectangle> box = wide_box(runs);
  if (box && target.end_col - target.first_col > 1) {
    reduce_rectangle_windows(job, *box, combine, memory);
    return;
  }

  // Group the runs by their rows.
  std::pmr::vector<std::int32_t> columns(memory);
  std::pmr::vector<RunGroup> groups(memory);
  std::pmr::vector<bool> grouped(runs.size(), false, memory);
  for (std::size_t r = 0; r < runs.size(); ++r) {
    if (grouped[r]) continue;
    RunGroup group{runs[r].first_row,
                   runs[r].last_row,
                   static_cast<std::uint32_t>(columns.size()),
                   0,
                   0,
                   false};
    for (std::size_t e = r; e < runs.size(); ++e) {
      if (runs[e].first_row != group.first_row || runs[e].last_row != group.last_row) continue;
      columns.push_back(runs[e].column);
      grouped[e] = true;
    }
    group.end_column = static_cast<std::uint32_t>(columns.size());
    group.direct = (group.end_column - group.first_column) * group.length() <= kMaxDirectLoads;
    group.top_level = group.direct ? 0 : best_top_level(group.length());
    groups.push_back(group);
  }

  // Working columns: per group, its levels over a strip and the window's reach.
  std::uint32_t levels_per_row = 0;
  std::uint32_t longest = 1;
  std::size_t most_sources = 0;
  for (const RunGroup& g : groups) {
    levels_per_row += static_cast<std::uint32_t>(g.top_level) + 1;
    longest = std::max(longest, g.length());
    most_sources +=
        g.direct ? (g.end_column - g.first_column) * g.length() : loads_at(g.length(), g.top_level);
  }
  const std::uint32_t strip_rows =
      std::min(target_rows, std::max(kMinStripRows, kStripBytes / levels_per_row));
  const std::uint32_t level_length = strip_rows + longest - 1;
  auto* levels =
      static_cast<unsigned char*>(memory->allocate(std::size_t{levels_per_row} * level_length));
  std::pmr::vector<const unsigned char*> sources(most_sources, memory);
  std::pmr::vector<const unsigned char*> across(memory);

  const auto present = [&](std::int64_t column) {
    return column >= source.first_col && column < source.end_col;
  };
  const auto column_data = [&](std::int64_t column) {
    return job.in + static_cast<std::size_t>(column) * job.rows;
  };

  // Output rows [s0, s0 + n) of column c.
  const auto compute = [&](std::uint32_t c, std::uint32_t s0, std::uint32_t n, bool inside) {
    std::size_t count = 0;
    unsigned char* level_area = levels;
    for (const RunGroup& g : groups) {
      const std::int64_t first = std::int64_t{s0} + g.first_row;  // image row of the window start
      const std::uint32_t extent = n + g.length() - 1;
      unsigned char* area = level_area;
      level_area += std::size_t{static_cast<std::uint32_t>(g.top_level) + 1} * level_length;
      if (g.direct && inside) {
        for (std::uint32_t k = g.first_column; k < g.end_column; ++k) {
          const std::int64_t column = std::int64_t{c} + columns[k];
          if (!present(column)) continue;  // outside the source: false
          for (std::uint32_t t = 0; t < g.length(); ++t)
            sources[count++] = column_data(column) + first + t;
        }
        continue;
      }
      // Combine the group's columns across, over the rows its windows read;
      // rows outside the source count as false (only a kAny job has any).
      across.clear();
      for (std::uint32_t k = g.first_column; k < g.end_column; ++k) {
        const std::int64_t column = std::int64_t{c} + columns[k];
        if (present(column)) across.push_back(column_data(column));
      }
      if (across.empty()) continue;
      const std::int64_t lo = std::clamp<std::int64_t>(source.first_row, first, first + extent);
      const std::int64_t hi = std::clamp<std::int64_t>(source.end_row, lo, first + extent);
      const unsigned char* level = nullptr;
      if (across.size() == 1 && lo == first && hi == first + extent) {
        level = across[0] + first;  // one column, wholly inside: read in place
      } else {
        std::memset(area, 0, static_cast<std::size_t>(lo - first));
        std::memset(area + (hi - first), 0, static_cast<std::size_t>(first + extent - hi));
        for (const unsigned char*& p : across) p += lo;
        combine_bytes(combine, across.data(), across.size(), area + (lo - first),
                      static_cast<std::size_t>(hi - lo));
        level = area;
      }
      // Level k holds at element i the combination of level 0 at i .. i + 2^k - 1.
      for (int k = 1; k <= g.top_level; ++k) {
        const std::uint32_t half = 1u << (k - 1);
        const unsigned char* halves[2] = {level, level + half};
        unsigned char* next = area + static_cast<std::size_t>(k) * level_length;
        combine_bytes(combine, halves, 2, next, extent - (2 * half - 1));
        level = next;
      }
      const std::uint32_t piece = 1u << g.top_level;
      for (std::uint32_t start = 0; start + piece < g.length(); start += piece)
        sources[count++] = level + start;
      sources[count++] = level + (g.length() - piece);
    }
    unsigned char* dst = job.out + std::size_t{c} * job.rows + s0;
    if (any)
      simd::any_true(sources.data(), count, dst, n);
    else
      simd::all_true(sources.data(), count, dst, n);
  };

  // A strip whose windows stay inside the source rows reads the input in
  // place; one that reaches beyond them (a dilation's first and last rows)
  // combines through padded columns, where even a direct group goes through
  // a combined column. With a single group that costs little, and a short
  // column is best one strip, one pass. With several direct groups (masks of
  // scattered short runs) on tall columns, the rows that need padding get
  // strips of their own: measured on the 5x7 asymmetric mask, 4096 rows, one
  // thread, 10.3 ms as one strip and 7.2 ms split; on 512 rows splitting
  // doubled the time.
  std::int32_t min_row = groups[0].first_row, max_row = groups[0].last_row;
  std::size_t direct_groups = 0;
  for (const RunGroup& g : groups) {
    min_row = std::min(min_row, g.first_row);
    max_row = std::max(max_row, g.last_row);
    direct_groups += g.direct ? 1 : 0;
  }
  const auto run_strips = [&](std::int64_t first, std::int64_t end) {
    for (std::uint32_t c = target.first_col; c < target.end_col; ++c) {
      for (std::int64_t s0 = first; s0 < end; s0 += strip_rows) {
        const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(strip_rows, end - s0));
        const bool inside = s0 + min_row >= source.first_row && s0 + n + max_row <= source.end_row;
        compute(c, static_cast<std::uint32_t>(s0), n, inside);
      }
    }
  };
  if (direct_groups < 2 || target_rows < kMinSplitRows) {
    run_strips(target.first_row, target.end_row);
  } else {
    const std::int64_t inside_first = std::clamp<std::int64_t>(
        std::int64_t{source.first_row} - min_row, target.first_row, target.end_row);
    const std::int64_t inside_end = std::clamp<std::int64_t>(std::int64_t{source.end_row} - max_row,
                                                             inside_first, target.end_row);
    run_strips(target.first_row, inside_first);
    run_strips(inside_first, inside_end);
    run_strips(inside_end, target.end_row);
  }
  memory->deallocate(levels, std::size_t{levels_per_row} * level_length);
}

}  // namespace tavmorphop

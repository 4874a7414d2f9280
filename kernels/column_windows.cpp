#include "column_windows.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "simd/logical_reduce.h"

namespace tavmorphop {
namespace {

// floor(log2(n)) for n >= 1.
int floor_log2(std::uint32_t n) {
  int k = 0;
  while ((n >> (k + 1)) != 0) ++k;
  return k;
}

// Rows that one pyramid holds: a strip of output rows widened by the runs'
// reach above and below.
struct StripGeometry {
  std::int64_t first_row;  // image row of element 0 of level 0 (may be outside the image)
  std::uint32_t length;    // elements of level 0
  std::uint32_t rows;      // output rows of the strip
};

// Where one load of a window reads: level `level` of its column's pyramid,
// from element `row` on for the strip's first output row.
struct LevelLoad {
  int level;
  std::uint32_t row;
};

// The windows of one input column over one strip: level k holds at element i
// the OR (AND) of level 0 at elements i .. i + 2^k - 1, so any window of
// length L is two loads from level floor(log2 L). Levels are rebuilt for each
// strip in a ring of slots, one per input column the mask reaches, so the
// whole working set stays in cache. A slot is reused once the columns have
// moved on by at least the mask's width.
class PyramidRing {
 public:
  // `shared` lists windows that several runs use: each is reduced once per
  // input column into the slot, so that every run using it takes one load.
  // Shared window w reads loads[shared[w].first .. shared[w].second).
  PyramidRing(std::uint32_t columns, int top_level, std::uint32_t length,
              std::span<const LevelLoad> loads,
              std::span<const std::pair<std::uint32_t, std::uint32_t>> shared,
              std::pmr::memory_resource* memory)
      : slots_(std::bit_ceil(columns)),
        levels_(static_cast<std::uint32_t>(top_level) + 1),
        length_(length),
        loads_(loads),
        shared_(shared),
        per_slot_((levels_ + shared_.size()) * length),
        // Every byte read is written first: no need to clear.
        storage_(static_cast<unsigned char*>(memory->allocate(slots_ * per_slot_))),
        level_pointers_(std::size_t{slots_} * levels_, memory),
        present_(slots_, 0, memory),
        scratch_(memory) {}
  // The memory goes back with the body call's scratch.
  PyramidRing(const PyramidRing&) = delete;
  PyramidRing& operator=(const PyramidRing&) = delete;

  // Builds the levels and shared windows of input column `column` for
  // `strip` into its slot.
  void build(const WindowJob& job, Combine combine, std::int64_t column,
             const StripGeometry& strip) {
    const std::uint32_t slot = slot_of(column);
    const InteriorRect& src = job.source;
    present_[slot] = column >= src.first_col && column < src.end_col;
    if (!present_[slot]) return;
    const unsigned char* column_data = job.in + static_cast<std::size_t>(column) * job.rows;
    const std::int64_t first = strip.first_row;
    const std::int64_t end = first + strip.length;
    const unsigned char** level = &level_pointers_[std::size_t{slot} * levels_];
    unsigned char* own = slot_storage(slot);
    if (first >= src.first_row && end <= src.end_row) {
      level[0] = column_data + first;  // wholly inside the source: read in place
    } else {
      // Copy the part inside the source; the rest is false (only a kAny job
      // reaches beyond the source).
      const std::int64_t lo = std::clamp<std::int64_t>(src.first_row, first, end);
      const std::int64_t hi = std::clamp<std::int64_t>(src.end_row, lo, end);
      std::memset(own, 0, static_cast<std::size_t>(lo - first));
      std::memcpy(own + (lo - first), column_data + lo, static_cast<std::size_t>(hi - lo));
      std::memset(own + (hi - first), 0, static_cast<std::size_t>(end - hi));
      level[0] = own;
    }
    const auto reduce = [&](const unsigned char* const* sources, std::size_t count,
                            unsigned char* dst, std::uint32_t n) {
      if (combine == Combine::kAny)
        simd::max_of(sources, count, dst, n);
      else
        simd::min_of(sources, count, dst, n);
    };
    for (std::uint32_t k = 1; k < levels_; ++k) {
      const std::uint32_t half = 1u << (k - 1);
      const unsigned char* sources[2] = {level[k - 1], level[k - 1] + half};
      unsigned char* dst = own + std::size_t{k} * length_;
      reduce(sources, 2, dst, strip.length - (2 * half - 1));
      level[k] = dst;
    }
    for (std::size_t w = 0; w < shared_.size(); ++w) {
      scratch_.clear();
      for (std::uint32_t j = shared_[w].first; j < shared_[w].second; ++j)
        scratch_.push_back(level[loads_[j].level] + loads_[j].row);
      reduce(scratch_.data(), scratch_.size(), window_storage(slot, w), strip.rows);
    }
  }

  bool present(std::int64_t column) const { return present_[slot_of(column)]; }
  const unsigned char* level(std::int64_t column, int k) const {
    return level_pointers_[std::size_t{slot_of(column)} * levels_ + static_cast<std::uint32_t>(k)];
  }
  // Shared window w of `column`, element i for the strip's output row i.
  const unsigned char* window(std::int64_t column, std::size_t w) {
    return window_storage(slot_of(column), w);
  }

 private:
  // A power-of-two slot count makes this a mask, also for negative columns.
  std::uint32_t slot_of(std::int64_t column) const {
    return static_cast<std::uint32_t>(column) & (slots_ - 1);
  }
  unsigned char* slot_storage(std::uint32_t slot) {
    return storage_ + std::size_t{slot} * per_slot_;
  }
  unsigned char* window_storage(std::uint32_t slot, std::size_t w) {
    return slot_storage(slot) + (levels_ + w) * length_;
  }

  std::uint32_t slots_;
  std::uint32_t levels_;
  std::uint32_t length_;
  std::span<const LevelLoad> loads_;
  std::span<const std::pair<std::uint32_t, std::uint32_t>> shared_;
  std::size_t per_slot_;
  unsigned char* storage_;
  std::pmr::vector<const unsigned char*> level_pointers_;
  std::pmr::vector<unsigned char> present_;  // bytes, not bits: read for every window
  std::pmr::vector<const unsigned char*> scratch_;
};

// Output rows per strip: the ring of one strip should fit in a core's L2.
constexpr std::uint32_t kRingBytes = 96 * 1024;
constexpr std::uint32_t kMinStripRows = 256;

std::uint32_t run_length(const ColumnRun& run) {
  return static_cast<std::uint32_t>(run.last_row - run.first_row + 1);
}

// Loads per output vector for a window of `length` from level k: ceil(length /
// 2^k) pieces of 2^k, the last one overlapping the one before.
std::uint32_t loads_at(std::uint32_t length, int k) {
  return (length + (1u << k) - 1) >> k;
}

// The highest level to build: each level costs about three vector operations
// per input column (two loads and a store), and saves loads on every window
// that uses it.
int best_top_level(std::span<const ColumnRun> runs) {
  std::uint32_t longest = 1;
  for (const ColumnRun& run : runs) longest = std::max(longest, run_length(run));
  int best = 0;
  std::uint32_t best_cost = ~0u;
  for (int top = 0; top <= floor_log2(longest); ++top) {
    std::uint32_t cost = 3 * static_cast<std::uint32_t>(top);
    for (const ColumnRun& run : runs) {
      cost += loads_at(run_length(run), std::min(top, floor_log2(run_length(run))));
    }
    if (cost < best_cost) {
      best_cost = cost;
      best = top;
    }
  }
  return best;
}

}  // namespace

std::pmr::vector<ColumnRun> column_runs(std::span<SubscriptOffset> offsets,
                                        std::pmr::memory_resource* memory) {
  std::sort(offsets.begin(), offsets.end(), [](const SubscriptOffset& a, const SubscriptOffset& b) {
    return a.column != b.column ? a.column < b.column : a.row < b.row;
  });
  std::pmr::vector<ColumnRun> runs(memory);
  for (const SubscriptOffset& o : offsets) {
    if (!runs.empty() && runs.back().column == o.column && runs.back().last_row + 1 == o.row)
      runs.back().last_row = o.row;
    else
      runs.push_back({o.column, o.row, o.row});
  }
  return runs;
}

void reflect(std::span<ColumnRun> runs) {
  for (ColumnRun& run : runs) run = {-run.column, -run.last_row, -run.first_row};
}

void reduce_column_windows(const WindowJob& job, std::span<const ColumnRun> runs, Combine combine,
                           std::pmr::memory_resource* memory) {
  const InteriorRect& target = job.target;
  if (target.first_row >= target.end_row || target.first_col >= target.end_col) return;
  const std::uint32_t target_rows = target.end_row - target.first_row;
  const auto fill_target_column = [&](std::uint32_t c, std::uint32_t first, std::uint32_t count) {
    std::memset(job.out + std::size_t{c} * job.rows + first, combine == Combine::kAll ? 1 : 0,
                count);
  };
  if (runs.empty()) {
    for (std::uint32_t c = target.first_col; c < target.end_col; ++c)
      fill_target_column(c, target.first_row, target_rows);
    return;
  }

  std::int32_t min_col = runs[0].column, max_col = runs[0].column;
  std::int32_t min_row = runs[0].first_row, max_row = runs[0].last_row;
  for (const ColumnRun& run : runs) {
    min_col = std::min(min_col, run.column);
    max_col = std::max(max_col, run.column);
    min_row = std::min(min_row, run.first_row);
    max_row = std::max(max_row, run.last_row);
  }
  const int top_level = best_top_level(runs);
  const auto slots = static_cast<std::uint32_t>(max_col - min_col + 1);
  const auto reach = static_cast<std::uint32_t>(max_row - min_row);

  // Each window as loads from one level of its column's pyramid, worked out
  // once: per output column only the pointers change. A window of several
  // loads that several runs use (the same rows in several mask columns, as in
  // every box or disk) is reduced once per input column instead; each of
  // those runs then costs one load.
  struct RunPlan {
    std::int32_t column;
    int shared;  // index of its shared window, or -1
    std::uint32_t first_load;
    std::uint32_t end_load;
  };
  std::pmr::vector<LevelLoad> loads(memory);
  std::pmr::vector<RunPlan> plan(memory);
  std::pmr::vector<std::pair<std::uint32_t, std::uint32_t>> shared(memory);  // ranges of `loads`
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const ColumnRun& run = runs[r];
    const std::uint32_t length = run_length(run);
    const int k = std::min(top_level, floor_log2(length));
    const std::uint32_t piece = 1u << k;
    const auto first_row = static_cast<std::uint32_t>(run.first_row - min_row);
    const auto same_rows = [&](const ColumnRun& other) {
      return other.first_row == run.first_row && other.last_row == run.last_row;
    };
    // An earlier run with these rows already planned the shared window.
    int index = -1;
    for (std::size_t e = 0; e < r && index < 0; ++e)
      if (same_rows(runs[e])) index = plan[e].shared;
    if (index >= 0) {
      plan.push_back({run.column, index, 0, 0});
      continue;
    }
    const auto first_load = static_cast<std::uint32_t>(loads.size());
    for (std::uint32_t start = 0; start + piece < length; start += piece)
      loads.push_back({k, first_row + start});
    loads.push_back({k, first_row + length - piece});
    const auto end_load = static_cast<std::uint32_t>(loads.size());
    const bool several_users = std::count_if(runs.begin(), runs.end(), same_rows) > 1;
    // Windows read straight from the input (level 0) stay direct: measured on
    // the 3-by-3 block, a shared pass over three loads cost more than it saved.
    if (several_users && k > 0 && end_load - first_load > 1) {
      index = static_cast<int>(shared.size());
      shared.push_back({first_load, end_load});
    }
    plan.push_back({run.column, index, first_load, end_load});
  }

  const std::uint32_t per_row =
      slots * static_cast<std::uint32_t>(top_level + 1 + static_cast<int>(shared.size()));
  const std::uint32_t strip_rows =
      std::min(target_rows, std::max(kMinStripRows, kRingBytes / per_row));
  PyramidRing ring(slots, top_level, strip_rows + reach, loads, shared, memory);
  std::pmr::vector<const unsigned char*> sources(loads.size() + runs.size(), memory);

  const auto run_one_strip = [&](std::uint32_t s0, std::uint32_t rows_here) {
    const StripGeometry strip{std::int64_t{s0} + min_row, rows_here + reach, rows_here};
    const std::int64_t first_input = std::int64_t{target.first_col} + min_col;
    const std::int64_t end_input = std::int64_t{target.end_col} + max_col;
    for (std::int64_t x = first_input; x < end_input; ++x) {
      ring.build(job, combine, x, strip);
      const std::int64_t c = x - max_col;  // every column it needs is in the ring now
      if (c < target.first_col) continue;
      std::size_t count = 0;
      for (const RunPlan& run : plan) {
        const std::int64_t column = c + run.column;
        if (!ring.present(column)) continue;  // outside the source: false
        if (run.shared >= 0) {
          sources[count++] = ring.window(column, static_cast<std::size_t>(run.shared));
          continue;
        }
        for (std::uint32_t j = run.first_load; j < run.end_load; ++j)
          sources[count++] = ring.level(column, loads[j].level) + loads[j].row;
      }
      unsigned char* dst = job.out + static_cast<std::size_t>(c) * job.rows + s0;
      if (combine == Combine::kAny)
        simd::any_true(sources.data(), count, dst, rows_here);
      else
        simd::all_true(sources.data(), count, dst, rows_here);
    }
  };

  // Strips whose windows reach beyond the source rows copy their input with
  // padding; keep them to the few rows that need it, so the rest reads the
  // image in place.
  const std::int64_t inside_first = std::clamp<std::int64_t>(
      std::int64_t{job.source.first_row} - min_row, target.first_row, target.end_row);
  const std::int64_t inside_end = std::clamp<std::int64_t>(
      std::int64_t{job.source.end_row} - max_row, inside_first, target.end_row);
  const auto run_strips = [&](std::int64_t first, std::int64_t end) {
    for (std::int64_t s0 = first; s0 < end; s0 += strip_rows)
      run_one_strip(static_cast<std::uint32_t>(s0),
                    static_cast<std::uint32_t>(std::min<std::int64_t>(strip_rows, end - s0)));
  };
  run_strips(target.first_row, inside_first);
  run_strips(inside_first, inside_end);
  run_strips(inside_end, target.end_row);
}

}  // namespace tavmorphop

#include "column_windows.h"

#include <algorithm>
#include <cstring>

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
};

// The windows of one input column over one strip: level k holds at element i
// the OR (AND) of level 0 at elements i .. i + 2^k - 1, so any window of
// length L is two loads from level floor(log2 L). Levels are rebuilt for each
// strip in a ring of slots, one per input column the mask reaches, so the
// whole working set stays in cache.
class PyramidRing {
 public:
  PyramidRing(std::uint32_t slots, int top_level, std::uint32_t length)
      : slots_(slots),
        levels_(static_cast<std::uint32_t>(top_level) + 1),
        length_(length),
        storage_(std::size_t{slots} * levels_ * length),
        level_pointers_(std::size_t{slots} * levels_),
        present_(slots, false) {}

  // Builds the levels of input column `column` for `strip` into its slot.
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
    for (std::uint32_t k = 1; k < levels_; ++k) {
      const std::uint32_t half = 1u << (k - 1);
      const unsigned char* sources[2] = {level[k - 1], level[k - 1] + half};
      unsigned char* dst = own + std::size_t{k} * length_;
      const std::uint32_t count = length_ - (2 * half - 1);
      if (combine == Combine::kAny)
        simd::max_of(sources, 2, dst, count);
      else
        simd::min_of(sources, 2, dst, count);
      level[k] = dst;
    }
  }

  bool present(std::int64_t column) const { return present_[slot_of(column)]; }
  const unsigned char* level(std::int64_t column, int k) const {
    return level_pointers_[std::size_t{slot_of(column)} * levels_ + static_cast<std::uint32_t>(k)];
  }

 private:
  std::uint32_t slot_of(std::int64_t column) const {
    return static_cast<std::uint32_t>(((column % slots_) + slots_) % slots_);
  }
  unsigned char* slot_storage(std::uint32_t slot) {
    return storage_.data() + std::size_t{slot} * levels_ * length_;
  }

  std::uint32_t slots_;
  std::uint32_t levels_;
  std::uint32_t length_;
  std::vector<unsigned char> storage_;
  std::vector<const unsigned char*> level_pointers_;
  std::vector<bool> present_;
};

// Output rows per strip: the ring of one strip should fit in a core's L2.
constexpr std::uint32_t kRingBytes = 192 * 1024;
constexpr std::uint32_t kMinStripRows = 256;

}  // namespace

std::vector<ColumnRun> column_runs(std::vector<SubscriptOffset> offsets) {
  std::sort(offsets.begin(), offsets.end(), [](const SubscriptOffset& a, const SubscriptOffset& b) {
    return a.column != b.column ? a.column < b.column : a.row < b.row;
  });
  std::vector<ColumnRun> runs;
  for (const SubscriptOffset& o : offsets) {
    if (!runs.empty() && runs.back().column == o.column && runs.back().last_row + 1 == o.row)
      runs.back().last_row = o.row;
    else
      runs.push_back({o.column, o.row, o.row});
  }
  return runs;
}

std::vector<ColumnRun> reflected(std::vector<ColumnRun> runs) {
  for (ColumnRun& run : runs) run = {-run.column, -run.last_row, -run.first_row};
  return runs;
}

void reduce_column_windows(const WindowJob& job, std::span<const ColumnRun> runs, Combine combine) {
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
  int top_level = 0;
  for (const ColumnRun& run : runs) {
    min_col = std::min(min_col, run.column);
    max_col = std::max(max_col, run.column);
    min_row = std::min(min_row, run.first_row);
    max_row = std::max(max_row, run.last_row);
    top_level = std::max(top_level,
                         floor_log2(static_cast<std::uint32_t>(run.last_row - run.first_row + 1)));
  }
  const auto slots = static_cast<std::uint32_t>(max_col - min_col + 1);
  const auto reach = static_cast<std::uint32_t>(max_row - min_row);
  const std::uint32_t per_row = slots * static_cast<std::uint32_t>(top_level + 1);
  const std::uint32_t strip_rows =
      std::min(target_rows, std::max(kMinStripRows, kRingBytes / per_row));
  PyramidRing ring(slots, top_level, strip_rows + reach);

  std::vector<const unsigned char*> sources;
  sources.reserve(2 * runs.size());
  for (std::uint32_t s0 = target.first_row; s0 < target.end_row; s0 += strip_rows) {
    const std::uint32_t rows_here = std::min(strip_rows, target.end_row - s0);
    const StripGeometry strip{std::int64_t{s0} + min_row, rows_here + reach};
    const std::int64_t first_input = std::int64_t{target.first_col} + min_col;
    const std::int64_t end_input = std::int64_t{target.end_col} + max_col;
    for (std::int64_t x = first_input; x < end_input; ++x) {
      ring.build(job, combine, x, strip);
      const std::int64_t c = x - max_col;  // every column it needs is in the ring now
      if (c < target.first_col) continue;
      sources.clear();
      for (const ColumnRun& run : runs) {
        const std::int64_t column = c + run.column;
        if (!ring.present(column)) continue;  // outside the source: false
        const auto length = static_cast<std::uint32_t>(run.last_row - run.first_row + 1);
        const int k = floor_log2(length);
        const unsigned char* level = ring.level(column, k) + (run.first_row - min_row);
        sources.push_back(level);
        if (length != (1u << k)) sources.push_back(level + (length - (1u << k)));
      }
      unsigned char* dst = job.out + static_cast<std::size_t>(c) * job.rows + s0;
      if (combine == Combine::kAny)
        simd::any_true(sources.data(), sources.size(), dst, rows_here);
      else
        simd::all_true(sources.data(), sources.size(), dst, rows_here);
    }
  }
}

}  // namespace tavmorphop

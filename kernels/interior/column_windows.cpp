#include "interior/column_windows.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "short_copy.h"
#include "simd/cache_lines.h"
#include "simd/logical_reduce.h"
#include "simd/logical_windows.h"

namespace tavmorphop {
namespace {

// Loads per output vector for a window of `length` from level k: ceil(length /
// 2^k) pieces of 2^k, the last one overlapping the one before.
std::uint32_t loads_at(std::uint32_t length, int k) {
  return (length + (1u << k) - 1) >> k;
}

using RunGroup = RunGroups::Group;
using WindowExtent = RunGroups::Extent;

// Columns of working bytes a combined group takes per output column: its
// columns combined across, and its pyramid's top level when it has one.
std::uint32_t levels_of(const RunGroup& group) {
  return group.top_level > 0 ? 2 : 1;
}

// Bytes of one working column over `rows` rows, with room for the
// pyramid's whole-vector passes past them.
std::size_t level_bytes(std::size_t rows) {
  return rows + simd::kPyramidPadding;
}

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

// Groups with at most this many loads read the input directly: combining
// first costs a store and a pass more. Larger groups, such as the three rows
// of four columns of the 5-by-5 ellipse (twelve loads), are combined across
// first: its loads then share one alignment and split no cache line, and
// the window down the combined column reads from the first-level cache. The
// 5-by-7 asymmetric mask, whose groups have one to six loads, gained nothing
// from lower limits (docs/tuning.md).
constexpr std::uint32_t kMaxDirectLoads = 6;

// Output rows per strip: the levels of every group for one strip stay in L1.
constexpr std::uint32_t kStripBytes = 24 * 1024;
constexpr std::uint32_t kMinStripRows = 64;
// Output columns reduced with one list of sources.
constexpr std::uint32_t kMaxBlockColumns = 16;
// Rows per strip read through a padded copy, and the least height of the
// bands of rows that need one in columns that cannot run down their whole
// height in place (columns_whole_in_place()).
constexpr std::uint32_t kPaddedStripRows = 128;
constexpr std::uint32_t kMinBandRows = 32;
// Padded blocks at least this wide are reduced as one long column rather
// than a short segment per column. Two columns (1024-by-1024 images on one
// thread) gained nothing from it and paid for the dropped rows and the copy
// back.
constexpr std::uint32_t kMinFlatBlock = 4;

// Image rows [first_row, end_row) of columns [first_col, end_col).
struct Window {
  std::int64_t first_row;
  std::int64_t end_row;
  std::int64_t first_col;
  std::int64_t end_col;
};

// Input bytes by image row and column: the input itself, or a copy of a
// window of it whose first byte is (first_row, first_col).
struct InputView {
  const unsigned char* data;
  std::int64_t first_row;
  std::int64_t first_col;
  std::size_t stride;  // between columns

  // One signed offset: a row before the first one of a column lies at the
  // end of the column before it.
  const unsigned char* at(std::int64_t row, std::int64_t column) const {
    return data + ((column - first_col) * static_cast<std::int64_t>(stride) + (row - first_row));
  }
};

// Addresses a multiple of 4 KiB apart share a set of the first-level data
// cache (64 sets of 64-byte lines on the x86-64 processors of the last
// decade), which holds 8 lines here (12 on some). Columns of an image whose
// row count is a multiple of 4 KiB all fall into the same sets, and more of
// them in one pass than a set holds evict each other's lines before they
// are used: such columns go in passes of 8. Other columns go in one pass,
// since a further pass costs more than it saves where the columns spread
// over several sets (docs/tuning.md).
constexpr std::size_t kSetSpan = 4096;
constexpr std::size_t kLinesPerSet = 8;

// Whether more of the columns than a set holds start in the first one's
// cache set, which for columns at a constant stride is the fullest.
bool crowd_one_set(const unsigned char* const* columns, std::size_t count) {
  const auto set_of = [&](std::size_t s) {
    return reinterpret_cast<std::uintptr_t>(columns[s]) % kSetSpan / kCacheLineBytes;
  };
  std::size_t in_first_set = 0;
  for (std::size_t s = 0; s < count; ++s) in_first_set += set_of(s) == set_of(0) ? 1 : 0;
  return in_first_set > kLinesPerSet;
}

// The one combined group of a grouping whose window the window pass can
// take in one pass with the direct loads (the 5-by-5 ellipse: five columns
// over rows -1 to 1, and two single loads), or null. Its combination across
// then never reaches memory.
const RunGroups::Group* shifted_group(const RunGroups& grouping) {
  const RunGroups::Group* found = nullptr;
  for (const RunGroups::Group& g : grouping.groups) {
    if (g.direct) continue;
    if (found != nullptr) return nullptr;
    found = &g;
  }
  if (found == nullptr || found->top_level != 0) return nullptr;
  const std::uint32_t across = found->end_column - found->first_column;
  const bool fits = across >= 2 && across <= simd::kMaxShiftedSources &&
                    found->length() <= simd::kMaxShiftedLength &&
                    grouping.direct.size() <= simd::kMaxShiftedSingles;
  return fits ? found : nullptr;
}

// The runs, with each run that is alone with its rows and holds the rows of
// a combined group (several runs of the same rows, too many loads to read
// directly) cut into those rows, which join the group, and its rows above
// and below them. The 5-by-5 ellipse's middle column, rows -2 to 2, joins
// the other columns' rows -1 to 1 and leaves two single loads, instead of
// five loads of its own; the radius-5 disk's middle column likewise.
std::pmr::vector<ColumnRun> join_combined_rows(std::span<const ColumnRun> runs,
                                               std::pmr::memory_resource* memory) {
  struct Rows {
    std::int32_t first;
    std::int32_t last;
    std::size_t count;  // runs with these rows

    bool operator<(const Rows& other) const {
      return first != other.first ? first < other.first : last < other.last;
    }
  };
  std::pmr::vector<Rows> rows(memory);
  rows.reserve(runs.size());
  for (const ColumnRun& run : runs) rows.push_back({run.first_row, run.last_row, 1});
  std::sort(rows.begin(), rows.end());
  std::size_t distinct = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (distinct > 0 && !(rows[distinct - 1] < rows[k]))
      ++rows[distinct - 1].count;
    else
      rows[distinct++] = rows[k];
  }
  rows.resize(distinct);
  std::pmr::vector<Rows> combined(memory);
  for (const Rows& r : rows) {
    const auto length = static_cast<std::size_t>(r.last - r.first + 1);
    if (r.count >= 2 && r.count * length > kMaxDirectLoads) combined.push_back(r);
  }
  std::pmr::vector<ColumnRun> result(memory);
  result.reserve(3 * runs.size());
  for (const ColumnRun& run : runs) {
    const Rows own{run.first_row, run.last_row, 0};
    const Rows* group = nullptr;
    if (std::lower_bound(rows.begin(), rows.end(), own)->count == 1) {
      for (const Rows& c : combined) {
        const bool inside = c.first >= run.first_row && c.last <= run.last_row;
        if (inside && (group == nullptr || c.count > group->count)) group = &c;
      }
    }
    if (group == nullptr) {
      result.push_back(run);
      continue;
    }
    result.push_back({run.column, group->first, group->last});
    if (run.first_row < group->first)
      result.push_back({run.column, run.first_row, group->first - 1});
    if (group->last < run.last_row) result.push_back({run.column, group->last + 1, run.last_row});
  }
  return result;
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
    simd::any_of_bytes(sources, count, dst, n);
  else
    simd::all_of_bytes(sources, count, dst, n);
}

void combine_columns(Combine combine, const unsigned char* const* sources,
                     const std::size_t* strides, std::size_t count, unsigned char* dst,
                     std::size_t dst_stride, std::size_t n, std::size_t block) {
  const auto pass = combine == Combine::kAny ? &simd::any_of_columns : &simd::all_of_columns;
  if (count <= kLinesPerSet || !crowd_one_set(sources, count)) {
    pass(sources, strides, count, dst, dst_stride, n, block);
    return;
  }
  std::size_t done = kLinesPerSet;
  pass(sources, strides, done, dst, dst_stride, n, block);
  // Each further pass reads the next columns and what dst holds so far,
  // last, so that the pass aligns its loads on the columns.
  const unsigned char* chained[kLinesPerSet];
  std::size_t chained_strides[kLinesPerSet];
  while (done < count) {
    const std::size_t more = std::min(count - done, kLinesPerSet - 1);
    for (std::size_t s = 0; s < more; ++s) {
      chained[s] = sources[done + s];
      chained_strides[s] = block > 1 ? strides[done + s] : 0;
    }
    chained[more] = dst;
    chained_strides[more] = dst_stride;
    pass(chained, chained_strides, more + 1, dst, dst_stride, n, block);
    done += more;
  }
}

void reflect(std::span<ColumnRun> runs) {
  for (ColumnRun& run : runs) run = {-run.column, -run.last_row, -run.first_row};
}

RunGroups group_runs(std::span<const ColumnRun> mask_runs, std::pmr::memory_resource* memory) {
  const std::pmr::vector<ColumnRun> runs = join_combined_rows(mask_runs, memory);
  RunGroups result{std::pmr::vector<std::int32_t>(memory),
                   std::pmr::vector<RunGroup>(memory),
                   std::pmr::vector<SubscriptOffset>(memory),
                   {0, 0, 0, 0},
                   0,
                   1,
                   0};
  std::pmr::vector<std::int32_t>& columns = result.columns;
  std::pmr::vector<RunGroup>& groups = result.groups;
  columns.reserve(runs.size());
  groups.reserve(runs.size());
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
    for (std::uint32_t k = group.first_column; group.direct && k < group.end_column; ++k)
      for (std::int32_t row = group.first_row; row <= group.last_row; ++row)
        result.direct.push_back({row, columns[k]});
  }

  // The direct loads of the rightmost input column go first, then column by
  // column leftwards. Output columns go left to right, so that column is the
  // one no earlier output column has read, and a settling gather skips the
  // loads after its first few for most vectors: loads skipped there never
  // streamed the column into the cache, and the few vectors that did need
  // them, and the output columns after, would wait on memory.
  // (Not std::stable_sort: it takes a buffer whose allocation may fail
  // unseen.)
  std::sort(result.direct.begin(), result.direct.end(),
            [](const SubscriptOffset& x, const SubscriptOffset& y) {
              return x.column != y.column ? x.column > y.column : x.row < y.row;
            });
  if (groups.empty()) return result;

  // The extent of the windows, and what working columns take: per output
  // column of a block, the levels of every combined group over a strip.
  WindowExtent& extent = result.extent;
  extent = {groups[0].first_row, groups[0].last_row, columns[0], columns[0]};
  for (const RunGroup& g : groups) {
    extent.min_row = std::min(extent.min_row, g.first_row);
    extent.max_row = std::max(extent.max_row, g.last_row);
    result.most_sources +=
        g.direct ? (g.end_column - g.first_column) * g.length() : loads_at(g.length(), g.top_level);
    if (g.direct) continue;
    result.levels_per_row += levels_of(g);
    result.longest = std::max(result.longest, g.length());
  }
  for (const std::int32_t column : columns) {
    extent.min_col = std::min(extent.min_col, column);
    extent.max_col = std::max(extent.max_col, column);
  }
  if (const RunGroup* const shifted = shifted_group(result))
    result.shifted = static_cast<std::int32_t>(shifted - groups.data());
  return result;
}

namespace {

// Output rows [first_row, first_row + rows) of the output columns
// [first_col, first_col + cols).
struct Segment {
  std::uint32_t first_col;
  std::uint32_t cols;
  std::uint32_t first_row;
  std::uint32_t rows;
};

// How a job's output is cut into segments. One list of sources serves a
// block of output columns. The bands of rows read through padded copies are
// short, so a block's levels stay in L1 there. Between them, with only
// direct groups (masks of scattered short runs), each column of a block is
// done down its whole height, so that input and output stream through once;
// with levels, a block's levels for long strips do not stay in L1, so those
// go a column at a time. Short columns (512 rows) are the exception: a
// block's levels for their whole height fit, and column by column the setup
// of every column's list of sources costs more than its few vectors.
struct Blocking {
  std::uint32_t wide_block;         // columns per segment in the bands
  std::uint32_t middle_block;       // columns per segment between them
  std::uint32_t strip_rows;         // rows per segment between them
  std::uint32_t padded_strip_rows;  // rows per segment in the bands
};

Blocking blocking_of(const RunGroups& grouping, const ImageRect& target) {
  const std::uint32_t target_rows = target.end_row - target.first_row;
  const std::uint32_t levels_per_row = grouping.levels_per_row;
  const std::uint32_t wide_block = std::min(target.end_col - target.first_col, kMaxBlockColumns);
  const bool wide_levels_fit =
      std::size_t{levels_per_row} * wide_block * (target_rows + grouping.longest - 1) <=
      kStripBytes;
  const bool whole_columns = levels_per_row == 0 || wide_levels_fit;
  return {wide_block, whole_columns ? wide_block : 1,
          whole_columns
              ? target_rows
              : std::min(target_rows, std::max(kMinStripRows, kStripBytes / levels_per_row)),
          std::min(target_rows, kPaddedStripRows)};
}

// A job's working memory, in one allocation: a piece may be two columns
// wide, and each allocation is a call through the memory resource. Each
// part starts on a cache line.
class Workspace {
 public:
  Workspace(const RunGroups& grouping, const Blocking& blocking, std::pmr::memory_resource* memory)
      : memory_(memory) {
    const std::size_t longest = grouping.longest;
    const std::size_t padded_rows = blocking.padded_strip_rows + grouping.extent.height() - 1;
    const std::size_t padded_bytes =
        (blocking.wide_block + grouping.extent.width() - 1) * padded_rows;
    // A padded block is reduced as one column of wide_block * padded_rows bytes.
    const std::size_t padded_out_bytes = blocking.wide_block * padded_rows;
    const std::size_t levels_bytes =
        grouping.levels_per_row *
        std::max({level_bytes(padded_out_bytes + longest - 1),
                  blocking.wide_block * level_bytes(blocking.padded_strip_rows + longest - 1),
                  blocking.middle_block * level_bytes(blocking.strip_rows + longest - 1)});
    const std::size_t most_sources = grouping.most_sources;
    const std::size_t most_across = grouping.columns.size();
    const std::size_t pointers_at =
        whole_lines(levels_bytes) + whole_lines(padded_bytes) + whole_lines(padded_out_bytes);
    bytes_ = pointers_at +
             (most_sources + most_across) * (sizeof(const unsigned char*) + sizeof(std::size_t));
    scratch_ = static_cast<unsigned char*>(memory->allocate(bytes_, kCacheLineBytes));
    levels = scratch_;
    padded = levels + whole_lines(levels_bytes);
    padded_out = padded + whole_lines(padded_bytes);
    sources = reinterpret_cast<const unsigned char**>(scratch_ + pointers_at);
    across = sources + most_sources;
    strides = reinterpret_cast<std::size_t*>(across + most_across);
    across_strides = strides + most_sources;
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
  ~Workspace() { memory_->deallocate(scratch_, bytes_, kCacheLineBytes); }

  unsigned char* levels;      // the combined groups' working columns
  unsigned char* padded;      // a padded copy of the input a block reads
  unsigned char* padded_out;  // a padded block's output, reduced as one column
  // The final reduction's sources, and a group's columns to combine across.
  const unsigned char** sources;
  std::size_t* strides;
  const unsigned char** across;
  std::size_t* across_strides;

 private:
  std::pmr::memory_resource* memory_;
  unsigned char* scratch_;
  std::size_t bytes_;
};

// The input that a segment's windows reach.
Window window_of(const WindowExtent& extent, const Segment& segment) {
  return {std::int64_t{segment.first_row} + extent.min_row,
          std::int64_t{segment.first_row} + segment.rows + extent.max_row,
          std::int64_t{segment.first_col} + extent.min_col,
          std::int64_t{segment.first_col} + segment.cols + extent.max_col};
}

// The shifted group's window and the direct loads of a segment, in one pass
// that keeps the combination across in registers.
void reduce_shifted(const RunGroups& grouping, const RunGroup& shifted, bool any,
                    const InputView& view, const Segment& segment, const Workspace& work,
                    unsigned char* dst, std::size_t dst_stride) {
  const unsigned char** const across = work.across;
  const unsigned char** const singles = work.sources;
  const std::int32_t* const columns = grouping.columns.data() + shifted.first_column;
  const std::size_t across_count = shifted.end_column - shifted.first_column;
  const SubscriptOffset* const direct = grouping.direct.data();
  const std::size_t direct_count = grouping.direct.size();
  const std::int64_t row = segment.first_row;
  const std::int64_t column = segment.first_col;
  for (std::size_t k = 0; k < across_count; ++k)
    across[k] = view.at(row + shifted.first_row, column + columns[k]);
  for (std::size_t k = 0; k < direct_count; ++k)
    singles[k] = view.at(row + direct[k].row, column + direct[k].column);
  const simd::ShiftedWindow window{
      across,  static_cast<std::uint32_t>(across_count), shifted.length(),
      singles, static_cast<std::uint32_t>(direct_count), view.stride};
  (any ? simd::any_true_shifted_windows : simd::all_true_shifted_windows)(
      window, dst, dst_stride, segment.rows, segment.cols);
}

// Builds the working columns of every combined group for a segment (its
// columns combined across, over the rows its windows read, for every column
// of the block, a single column read in place; then its pyramid's top
// level) and lists the taps of their windows in the workspace's sources;
// returns how many.
std::size_t list_group_windows(const RunGroups& grouping, Combine combine, const InputView& view,
                               const Segment& segment, const Workspace& work) {
  const bool any = combine == Combine::kAny;
  const std::int32_t* const columns = grouping.columns.data();
  const unsigned char** const sources = work.sources;
  std::size_t* const strides = work.strides;
  const unsigned char** const across = work.across;
  std::size_t* const across_strides = work.across_strides;
  const std::uint32_t n = segment.rows;
  const std::uint32_t block = segment.cols;
  const std::int64_t column = segment.first_col;
  // Each column of the block has its working columns together, level_column bytes.
  const std::size_t level_length = level_bytes(n + grouping.longest - 1);
  const std::size_t level_column = grouping.levels_per_row * level_length;
  std::size_t count = 0;
  unsigned char* area = work.levels;
  for (const RunGroup& g : grouping.groups) {
    if (g.direct) continue;
    const std::int64_t first = std::int64_t{segment.first_row} + g.first_row;
    const std::uint32_t length = g.length();
    const unsigned char* level = area;
    std::size_t level_stride = level_column;
    const std::size_t across_count = g.end_column - g.first_column;
    if (across_count == 1) {
      level = view.at(first, column + columns[g.first_column]);
      level_stride = view.stride;
    } else {
      for (std::size_t k = 0; k < across_count; ++k) {
        across[k] = view.at(first, column + columns[g.first_column + k]);
        across_strides[k] = view.stride;
      }
      combine_columns(combine, across, across_strides, across_count, area, level_column,
                      n + length - 1, block);
    }
    if (g.top_level > 0) {
      unsigned char* const top = area + level_length;
      const simd::PyramidLevels pyramid{&level, 1,   level_stride, length, g.top_level,
                                        n,      top, level_column, block};
      (any ? simd::any_of_pyramid : simd::all_of_pyramid)(pyramid);
      level = top;
      level_stride = level_column;
    }
    area += levels_of(g) * level_length;
    const std::uint32_t piece = 1u << g.top_level;
    for (std::uint32_t start = 0; start + piece < length; start += piece) {
      sources[count] = level + start;
      strides[count++] = level_stride;
    }
    sources[count] = level + (length - piece);
    strides[count++] = level_stride;
  }
  return count;
}

// Lists the direct loads of a segment's first output column into `to`,
// with their strides; returns how many. Through locals: the view's pointer
// has the type of the sources, so every store into them would reload it and
// the vectors' pointers.
std::size_t list_direct_loads(const RunGroups& grouping, const InputView& view,
                              const Segment& segment, const unsigned char** to,
                              std::size_t* to_strides) {
  const unsigned char* const data = view.data;
  const std::size_t view_stride = view.stride;
  const auto stride = static_cast<std::int64_t>(view_stride);
  const std::int64_t row = std::int64_t{segment.first_row} - view.first_row;
  const std::int64_t column = std::int64_t{segment.first_col} - view.first_col;
  const SubscriptOffset* const direct = grouping.direct.data();
  const std::size_t direct_count = grouping.direct.size();
  for (std::size_t k = 0; k < direct_count; ++k) {
    to[k] = data + (column + direct[k].column) * stride + (row + direct[k].row);
    to_strides[k] = view_stride;
  }
  return direct_count;
}

// A segment's output, read through `view`, which holds every input byte its
// windows reach, into `dst`, one column every dst_stride bytes. A grouping
// that the shifted pass takes needs no levels; otherwise one reduction
// takes the taps of the groups' windows and the direct loads.
void reduce_segment(const RunGroups& grouping, Combine combine, const InputView& view,
                    const Segment& segment, const Workspace& work, unsigned char* dst,
                    std::size_t dst_stride) {
  const bool any = combine == Combine::kAny;
  if (grouping.shifted >= 0) {
    reduce_shifted(grouping, grouping.groups[static_cast<std::size_t>(grouping.shifted)], any, view,
                   segment, work, dst, dst_stride);
    return;
  }
  const unsigned char** const sources = work.sources;
  std::size_t* const strides = work.strides;
  std::size_t count = list_group_windows(grouping, combine, view, segment, work);
  const bool direct_only = count == 0;
  count += list_direct_loads(grouping, view, segment, sources + count, strides + count);
  // A gather straight from the input may stop early per vector; one over
  // group levels feeds the cache for the passes after it.
  if (any)
    (direct_only ? simd::any_true_columns_settling : simd::any_true_columns)(
        sources, strides, count, dst, dst_stride, segment.rows, segment.cols);
  else
    (direct_only ? simd::all_true_columns_settling : simd::all_true_columns)(
        sources, strides, count, dst, dst_stride, segment.rows, segment.cols);
}

// A segment whose windows reach outside the source (only a kAny job's do: a
// dilation's first and last rows, and the pieces at the image's left and
// right edges), through a copy of the input bytes they reach, zero outside
// the source.
void reduce_padded(const WindowJob& job, const RunGroups& grouping, Combine combine,
                   const Segment& segment, const Workspace& work) {
  const ImageRect& source = job.source;
  unsigned char* const padded = work.padded;
  const auto [first_row, end_row, first_col, end_col] = window_of(grouping.extent, segment);
  const auto height = static_cast<std::size_t>(end_row - first_row);
  const std::int64_t lo = std::clamp<std::int64_t>(source.first_row, first_row, end_row);
  const std::int64_t hi = std::clamp<std::int64_t>(source.end_row, lo, end_row);
  // Zeros first, then the present part of each column: two library calls
  // per column cost more than the bytes they write here.
  std::memset(padded, 0, height * static_cast<std::size_t>(end_col - first_col));
  const std::int64_t present_first = std::max<std::int64_t>(first_col, source.first_col);
  const std::int64_t present_end = std::min<std::int64_t>(end_col, source.end_col);
  for (std::int64_t column = present_first; lo < hi && column < present_end; ++column) {
    copy_short(padded + static_cast<std::size_t>(column - first_col) * height + (lo - first_row),
               job.in + static_cast<std::size_t>(column) * job.rows + lo,
               static_cast<std::size_t>(hi - lo));
  }
  const InputView view{padded, first_row, first_col, height};
  if (segment.cols < kMinFlatBlock) {
    reduce_segment(grouping, combine, view, segment, work,
                   job.output(segment.first_col, segment.first_row), job.rows);
    return;
  }
  // The copy's columns follow each other, so the block reduces as one
  // column of (cols - 1) * height + rows rows: row j * height + r of it is
  // output row first_row + r of column first_col + j for r < rows, and the
  // rows between (windows reaching into the next column) are dropped. A
  // band is a vector or less per column, and the reduction's setup of each
  // segment costs about as much as that vector.
  const Segment flat{segment.first_col, 1, segment.first_row,
                     static_cast<std::uint32_t>((segment.cols - 1) * height + segment.rows)};
  unsigned char* const padded_out = work.padded_out;
  reduce_segment(grouping, combine, view, flat, work, padded_out, 0);
  for (std::uint32_t j = 0; j < segment.cols; ++j)
    copy_short(job.output(segment.first_col + j, segment.first_row), padded_out + j * height,
               segment.rows);
}

// A segment straight from the input when every window stays inside the
// source, else through padded copies, padded_strip_rows at a time.
void reduce_strip(const WindowJob& job, const RunGroups& grouping, Combine combine,
                  const Segment& segment, std::uint32_t padded_strip_rows, const Workspace& work) {
  const ImageRect& source = job.source;
  const auto [first_row, end_row, first_col, end_col] = window_of(grouping.extent, segment);
  if (first_row >= source.first_row && end_row <= source.end_row && first_col >= source.first_col &&
      end_col <= source.end_col) {
    reduce_segment(grouping, combine, {job.in, 0, 0, job.rows}, segment, work,
                   job.output(segment.first_col, segment.first_row), job.rows);
    return;
  }
  for (std::uint32_t done = 0; done < segment.rows; done += padded_strip_rows)
    reduce_padded(job, grouping, combine,
                  {segment.first_col, segment.cols, segment.first_row + done,
                   std::min(padded_strip_rows, segment.rows - done)},
                  work);
}

// The target's rows in three bands: those whose windows leave the source
// rows at the top (a dilation's first few), those between, which read the
// input in place, and those at the bottom; outer bands that are not empty
// are at least min_band_rows tall. Band b is rows [bounds[b], bounds[b + 1]).
struct RowBands {
  std::int64_t bounds[4];
};

RowBands row_bands(const ImageRect& target, const ImageRect& source, const WindowExtent& extent,
                   std::int64_t min_band_rows) {
  const std::int64_t inside_first = std::clamp<std::int64_t>(
      std::int64_t{source.first_row} - extent.min_row, target.first_row, target.end_row);
  const std::int64_t inside_end = std::clamp<std::int64_t>(
      std::int64_t{source.end_row} - extent.max_row, inside_first, target.end_row);
  const std::int64_t top_end =
      inside_first == target.first_row
          ? inside_first
          : std::min<std::int64_t>(
                std::max<std::int64_t>(inside_first, target.first_row + min_band_rows),
                target.end_row);
  const std::int64_t bottom_first =
      inside_end == target.end_row
          ? inside_end
          : std::clamp<std::int64_t>(
                std::min<std::int64_t>(inside_end, target.end_row - min_band_rows), top_end,
                target.end_row);
  return {{target.first_row, top_end, bottom_first, target.end_row}};
}

// Target columns [first, end).
struct ColumnRange {
  std::uint32_t first;
  std::uint32_t end;
};

// The target columns whose windows, over all target rows, read only bytes
// of the source's columns: rows above or below a column's source rows lie
// in the same column, or in the column before or after it, of the source.
// Their rows between the bands can then run down the whole column in place
// (the rows of the bands read wrong bytes there, and are done again after
// them).
ColumnRange columns_whole_in_place(const WindowJob& job, const WindowExtent& extent) {
  const ImageRect& target = job.target;
  const ImageRect& source = job.source;
  const std::int64_t rows = job.rows;
  // Whole columns before the window's first column that its first row
  // reaches back into, and after its last column for its last row.
  const std::int64_t above = std::max<std::int64_t>(0, -(target.first_row + extent.min_row));
  const std::int64_t below = target.end_row + extent.max_row;
  const std::int64_t back = (above + rows - 1) / rows;
  const std::int64_t ahead = (below + rows - 1) / rows;
  const std::int64_t first = std::clamp<std::int64_t>(
      std::int64_t{source.first_col} - extent.min_col + back, target.first_col, target.end_col);
  const std::int64_t end = std::clamp<std::int64_t>(
      std::int64_t{source.end_col} - extent.max_col - ahead + 1, first, target.end_col);
  return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end)};
}

// The job's columns `range`: with whole_height, the rows between the bands
// run down the whole columns in place and the bands are only the rows whose
// windows leave the source rows; otherwise the bands are at least
// kMinBandRows tall, so that they still run a vector at a time. The rows
// between the bands go first: they stream down each column from its first
// line, and leave the lines that the bands read and write in the cache.
// Bands first, the copies into the padded blocks would wait on the first
// line of every input column, which no prefetcher has fetched.
void reduce_columns(const WindowJob& job, const RunGroups& grouping, Combine combine,
                    const Blocking& blocking, const Workspace& work, ColumnRange range,
                    bool whole_height) {
  const ImageRect& target = job.target;
  const RowBands bands =
      row_bands(target, job.source, grouping.extent, whole_height ? 0 : kMinBandRows);
  for (const int b : {1, 0, 2}) {
    const bool in_place = whole_height && b == 1;
    const std::uint32_t block_columns = b == 1 ? blocking.middle_block : blocking.wide_block;
    const std::uint32_t rows_per_strip = b == 1 ? blocking.strip_rows : blocking.padded_strip_rows;
    const std::int64_t first_row = in_place ? target.first_row : bands.bounds[b];
    const std::int64_t end_row = in_place ? target.end_row : bands.bounds[b + 1];
    for (std::uint32_t c0 = range.first; c0 < range.end; c0 += block_columns) {
      const std::uint32_t block = std::min(block_columns, range.end - c0);
      for (std::int64_t s0 = first_row; s0 < end_row; s0 += rows_per_strip) {
        const Segment segment{
            c0, block, static_cast<std::uint32_t>(s0),
            static_cast<std::uint32_t>(std::min<std::int64_t>(rows_per_strip, end_row - s0))};
        if (in_place)
          reduce_segment(grouping, combine, {job.in, 0, 0, job.rows}, segment, work,
                         job.output(segment.first_col, segment.first_row), job.rows);
        else
          reduce_strip(job, grouping, combine, segment, blocking.padded_strip_rows, work);
      }
    }
  }
}

}  // namespace

void reduce_column_windows(const WindowJob& job, const RunGroups& grouping, Combine combine,
                           std::pmr::memory_resource* memory) {
  const ImageRect& target = job.target;
  if (target.first_row >= target.end_row || target.first_col >= target.end_col) return;
  if (grouping.groups.empty()) {
    for (std::uint32_t c = target.first_col; c < target.end_col; ++c)
      std::memset(job.output(c, target.first_row), combine == Combine::kAny ? 0 : 1,
                  target.end_row - target.first_row);
    return;
  }
  const Blocking blocking = blocking_of(grouping, target);
  const Workspace work(grouping, blocking, memory);
  const ColumnRange whole = columns_whole_in_place(job, grouping.extent);
  reduce_columns(job, grouping, combine, blocking, work, {target.first_col, whole.first}, false);
  reduce_columns(job, grouping, combine, blocking, work, whole, true);
  reduce_columns(job, grouping, combine, blocking, work, {whole.end, target.end_col}, false);
}

}  // namespace tavmorphop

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
// bands of rows that need one.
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

  const unsigned char* at(std::int64_t row, std::int64_t column) const {
    return data + static_cast<std::size_t>(column - first_col) * stride +
           static_cast<std::size_t>(row - first_row);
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

void reduce_column_windows(const WindowJob& job, const RunGroups& grouping, Combine combine,
                           std::pmr::memory_resource* memory) {
  const ImageRect& target = job.target;
  const ImageRect& source = job.source;
  if (target.first_row >= target.end_row || target.first_col >= target.end_col) return;
  const std::uint32_t target_rows = target.end_row - target.first_row;
  const bool any = combine == Combine::kAny;
  if (grouping.groups.empty()) {
    for (std::uint32_t c = target.first_col; c < target.end_col; ++c)
      std::memset(job.output(c, target.first_row), any ? 0 : 1, target_rows);
    return;
  }

  const std::pmr::vector<std::int32_t>& columns = grouping.columns;
  const std::pmr::vector<RunGroup>& groups = grouping.groups;
  const WindowExtent extent = grouping.extent;
  const std::uint32_t levels_per_row = grouping.levels_per_row;
  const std::uint32_t longest = grouping.longest;
  const std::size_t most_sources = grouping.most_sources;
  // One list of sources serves a block of output columns. The bands of rows
  // read through padded copies are short, so a block's levels stay in L1
  // there. Between them, with only direct groups (masks of scattered short
  // runs), each column of a block is done down its whole height, so that
  // input and output stream through once; with levels, a block's levels for
  // long strips do not stay in L1, so those go a column at a time. Short
  // columns (512 rows) are the exception: a block's levels for their whole
  // height fit, and column by column the setup of every column's list of
  // sources costs more than its few vectors.
  const std::uint32_t wide_block = std::min(target.end_col - target.first_col, kMaxBlockColumns);
  const bool wide_levels_fit =
      std::size_t{levels_per_row} * wide_block * (target_rows + longest - 1) <= kStripBytes;
  const std::uint32_t middle_block = levels_per_row == 0 || wide_levels_fit ? wide_block : 1;
  const std::uint32_t strip_rows =
      levels_per_row == 0 || wide_levels_fit
          ? target_rows
          : std::min(target_rows, std::max(kMinStripRows, kStripBytes / levels_per_row));
  const std::uint32_t padded_strip_rows = std::min(target_rows, kPaddedStripRows);
  const std::size_t padded_rows = padded_strip_rows + extent.height() - 1;
  const std::size_t padded_bytes = (wide_block + extent.width() - 1) * padded_rows;
  // A padded block is reduced as one column of wide_block * padded_rows bytes.
  const std::size_t padded_out_bytes = wide_block * padded_rows;
  const std::size_t levels_bytes =
      levels_per_row * std::max({level_bytes(padded_out_bytes + longest - 1),
                                 wide_block * level_bytes(padded_strip_rows + longest - 1),
                                 middle_block * level_bytes(strip_rows + longest - 1)});
  // One allocation for all working memory: a piece may be two columns
  // wide, and each allocation is a call through the memory resource.
  // Each part starts on a cache line.
  const std::size_t most_across = columns.size();
  const std::size_t pointer_count = most_sources + most_across;
  const std::size_t pointers_at =
      whole_lines(levels_bytes) + whole_lines(padded_bytes) + whole_lines(padded_out_bytes);
  const std::size_t scratch_bytes =
      pointers_at + pointer_count * (sizeof(const unsigned char*) + sizeof(std::size_t));
  auto* scratch = static_cast<unsigned char*>(memory->allocate(scratch_bytes, kCacheLineBytes));
  unsigned char* const levels = scratch;
  unsigned char* const padded = levels + whole_lines(levels_bytes);
  unsigned char* const padded_out = padded + whole_lines(padded_bytes);
  const std::span<const unsigned char*> sources(
      reinterpret_cast<const unsigned char**>(scratch + pointers_at), most_sources);
  const std::span<const unsigned char*> across(sources.data() + most_sources, most_across);
  const std::span<std::size_t> strides(reinterpret_cast<std::size_t*>(across.data() + most_across),
                                       most_sources);
  const std::span<std::size_t> across_strides(strides.data() + most_sources, most_across);

  // A grouping that the shifted pass takes needs no levels.
  const RunGroup* const shifted = grouping.shifted < 0 ? nullptr : &groups[grouping.shifted];
  // Output rows [s0, s0 + n) of the columns [c0, c0 + block), read through
  // `view`, which holds every input byte their windows reach, into `dst`,
  // one column every dst_stride bytes.
  const auto compute = [&](const InputView& view, std::uint32_t c0, std::uint32_t block,
                           std::uint32_t s0, std::uint32_t n, unsigned char* dst,
                           std::size_t dst_stride) {
    if (shifted != nullptr) {
      const std::size_t across_count = shifted->end_column - shifted->first_column;
      const std::size_t direct_count = grouping.direct.size();
      for (std::size_t k = 0; k < across_count; ++k)
        across[k] = view.at(std::int64_t{s0} + shifted->first_row,
                            std::int64_t{c0} + columns[shifted->first_column + k]);
      for (std::size_t k = 0; k < direct_count; ++k)
        sources[k] = view.at(std::int64_t{s0} + grouping.direct[k].row,
                             std::int64_t{c0} + grouping.direct[k].column);
      const simd::ShiftedWindow window{
          across.data(),  static_cast<std::uint32_t>(across_count), shifted->length(),
          sources.data(), static_cast<std::uint32_t>(direct_count), view.stride};
      (any ? simd::any_true_shifted_windows : simd::all_true_shifted_windows)(window, dst,
                                                                              dst_stride, n, block);
      return;
    }
    // Each column of the block has its levels together, level_column bytes.
    const std::size_t level_length = level_bytes(n + longest - 1);
    const std::size_t level_column = levels_per_row * level_length;
    std::size_t count = 0;
    unsigned char* level_area = levels;
    for (const RunGroup& g : groups) {
      if (g.direct) continue;
      const std::int64_t first = std::int64_t{s0} + g.first_row;  // image row of the window start
      // Combine the group's columns across, over the rows its windows read,
      // for every column of the block; a single column is read in place.
      const std::uint32_t extent = n + g.length() - 1;
      unsigned char* area = level_area;
      level_area += levels_of(g) * level_length;
      const unsigned char* level = area;
      std::size_t level_stride = level_column;
      if (g.end_column - g.first_column == 1) {
        level = view.at(first, std::int64_t{c0} + columns[g.first_column]);
        level_stride = view.stride;
      } else {
        const std::size_t across_count = g.end_column - g.first_column;
        for (std::size_t k = 0; k < across_count; ++k) {
          across[k] = view.at(first, std::int64_t{c0} + columns[g.first_column + k]);
          across_strides[k] = view.stride;
        }
        combine_columns(combine, across.data(), across_strides.data(), across_count, area,
                        level_column, extent, block);
      }
      // The window's pyramid over the combined column, its top level after it.
      if (g.top_level > 0) {
        unsigned char* const top = area + level_length;
        const simd::PyramidLevels pyramid{&level, 1,   level_stride, g.length(), g.top_level,
                                          n,      top, level_column, block};
        (any ? simd::any_of_pyramid : simd::all_of_pyramid)(pyramid);
        level = top;
        level_stride = level_column;
      }
      const std::uint32_t piece = 1u << g.top_level;
      for (std::uint32_t start = 0; start + piece < g.length(); start += piece) {
        sources[count] = level + start;
        strides[count++] = level_stride;
      }
      sources[count] = level + (g.length() - piece);
      strides[count++] = level_stride;
    }
    {
      // Through locals: the view's pointer has the type of the sources, so
      // every store into them would reload it and the vectors' pointers.
      const unsigned char* const data = view.data;
      const auto stride = static_cast<std::int64_t>(view.stride);
      const std::int64_t row = std::int64_t{s0} - view.first_row;
      const std::int64_t column = std::int64_t{c0} - view.first_col;
      const SubscriptOffset* const direct = grouping.direct.data();
      const std::size_t direct_count = grouping.direct.size();
      const unsigned char** const to = sources.data() + count;
      std::size_t* const to_strides = strides.data() + count;
      for (std::size_t k = 0; k < direct_count; ++k) {
        to[k] = data + (column + direct[k].column) * stride + (row + direct[k].row);
        to_strides[k] = view.stride;
      }
      count += direct_count;
    }
    // A gather straight from the input may stop early per vector; one over
    // group levels feeds the cache for the passes after it.
    const bool direct_only = count == grouping.direct.size();
    if (any)
      (direct_only ? simd::any_true_columns_settling : simd::any_true_columns)(
          sources.data(), strides.data(), count, dst, dst_stride, n, block);
    else
      (direct_only ? simd::all_true_columns_settling : simd::all_true_columns)(
          sources.data(), strides.data(), count, dst, dst_stride, n, block);
  };

  // Output rows [s0, s0 + n) of the columns [c0, c0 + block): straight from
  // the input when every window stays inside the source, else through
  // copies of the input bytes the windows reach, zero outside the source
  // (only a kAny job reaches outside), padded_strip_rows at a time: a
  // dilation's first and last rows, and the pieces at the image's left and
  // right edges.
  const auto window_of = [&](std::uint32_t c0, std::uint32_t block, std::uint32_t s0,
                             std::uint32_t n) {
    return Window{std::int64_t{s0} + extent.min_row, std::int64_t{s0} + n + extent.max_row,
                  std::int64_t{c0} + extent.min_col, std::int64_t{c0} + block + extent.max_col};
  };
  const auto compute_padded = [&](std::uint32_t c0, std::uint32_t block, std::uint32_t s0,
                                  std::uint32_t n) {
    const Window window = window_of(c0, block, s0, n);
    const auto height = static_cast<std::size_t>(window.end_row - window.first_row);
    const std::int64_t lo =
        std::clamp<std::int64_t>(source.first_row, window.first_row, window.end_row);
    const std::int64_t hi = std::clamp<std::int64_t>(source.end_row, lo, window.end_row);
    // Zeros first, then the present part of each column: two library calls
    // per column cost more than the bytes they write here.
    std::memset(padded, 0, height * static_cast<std::size_t>(window.end_col - window.first_col));
    const std::int64_t first_col = std::max<std::int64_t>(window.first_col, source.first_col);
    const std::int64_t end_col = std::min<std::int64_t>(window.end_col, source.end_col);
    for (std::int64_t column = first_col; lo < hi && column < end_col; ++column) {
      copy_short(padded + static_cast<std::size_t>(column - window.first_col) * height +
                     (lo - window.first_row),
                 job.in + static_cast<std::size_t>(column) * job.rows + lo,
                 static_cast<std::size_t>(hi - lo));
    }
    const InputView view{padded, window.first_row, window.first_col, height};
    if (block < kMinFlatBlock) {
      compute(view, c0, block, s0, n, job.output(c0, s0), job.rows);
      return;
    }
    // The copy's columns follow each other, so the block reduces as one
    // column of (block - 1) * height + n rows: row j * height + r of it is
    // output row s0 + r of column c0 + j for r < n, and the rows between
    // (windows reaching into the next column) are dropped. A 32-row band is
    // one vector per column, and the reduction's setup of each segment costs
    // about as much as that vector.
    compute(view, c0, 1, s0, static_cast<std::uint32_t>((block - 1) * height + n), padded_out, 0);
    for (std::uint32_t j = 0; j < block; ++j)
      copy_short(job.output(c0 + j, s0), padded_out + j * height, n);
  };
  const auto compute_strip = [&](std::uint32_t c0, std::uint32_t block, std::uint32_t s0,
                                 std::uint32_t n) {
    const Window window = window_of(c0, block, s0, n);
    if (window.first_row >= source.first_row && window.end_row <= source.end_row &&
        window.first_col >= source.first_col && window.end_col <= source.end_col) {
      compute({job.in, 0, 0, job.rows}, c0, block, s0, n, job.output(c0, s0), job.rows);
      return;
    }
    for (std::uint32_t done = 0; done < n; done += padded_strip_rows)
      compute_padded(c0, block, s0 + done, std::min(padded_strip_rows, n - done));
  };

  // The rows whose windows leave the source rows (a dilation's first and
  // last few) form bands of their own, at least kMinBandRows tall so that
  // they still run a vector at a time; the rows between read the input in
  // place, in strips whose levels stay in L1. The rows between go first:
  // they stream down each column from its first line, and leave the lines
  // that the bands read and write in the cache. Bands first, the copies
  // into the padded blocks would wait on the first line of every input
  // column, which no prefetcher has fetched.
  const std::int64_t inside_first = std::clamp<std::int64_t>(
      std::int64_t{source.first_row} - extent.min_row, target.first_row, target.end_row);
  const std::int64_t inside_end = std::clamp<std::int64_t>(
      std::int64_t{source.end_row} - extent.max_row, inside_first, target.end_row);
  const std::int64_t top_end =
      inside_first == target.first_row
          ? inside_first
          : std::min<std::int64_t>(
                std::max<std::int64_t>(inside_first, std::int64_t{target.first_row} + kMinBandRows),
                target.end_row);
  const std::int64_t bottom_first =
      inside_end == target.end_row
          ? inside_end
          : std::clamp<std::int64_t>(
                std::min<std::int64_t>(inside_end, std::int64_t{target.end_row} - kMinBandRows),
                top_end, target.end_row);
  const std::int64_t bands[4] = {target.first_row, top_end, bottom_first, target.end_row};
  for (const int b : {1, 0, 2}) {
    const std::uint32_t block_columns = b == 1 ? middle_block : wide_block;
    const std::uint32_t rows_per_strip = b == 1 ? strip_rows : padded_strip_rows;
    for (std::uint32_t c0 = target.first_col; c0 < target.end_col; c0 += block_columns) {
      const std::uint32_t block = std::min(block_columns, target.end_col - c0);
      for (std::int64_t s0 = bands[b]; s0 < bands[b + 1]; s0 += rows_per_strip) {
        const auto n =
            static_cast<std::uint32_t>(std::min<std::int64_t>(rows_per_strip, bands[b + 1] - s0));
        compute_strip(c0, block, static_cast<std::uint32_t>(s0), n);
      }
    }
  }
  memory->deallocate(scratch, scratch_bytes, kCacheLineBytes);
}

}  // namespace tavmorphop

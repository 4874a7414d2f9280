// The interior passes' vector engine: every output element of a rectangle is
// the OR (AND) of the input over a few vertical windows at fixed offsets, one
// window per run of consecutive true elements in a mask column.
#ifndef TAVMORPHOP_KERNELS_COLUMN_WINDOWS_H
#define TAVMORPHOP_KERNELS_COLUMN_WINDOWS_H

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "interior/interior_pass.h"

namespace tavmorphop {

// Neighbors at column offset `column` and row offsets first_row..last_row.
struct ColumnRun {
  std::int32_t column;
  std::int32_t first_row;
  std::int32_t last_row;
};

// (row, column) offsets of single neighbors.
struct SubscriptOffset {
  std::int32_t row;
  std::int32_t column;
};

// Maximal vertical runs covering the given offsets exactly (each offset once);
// sorts `offsets`.
std::pmr::vector<ColumnRun> column_runs(std::span<SubscriptOffset> offsets,
                                        std::pmr::memory_resource* memory);

// The runs of the neighborhood seen from the other side: a dilation gathers
// at o from o - offset.
void reflect(std::span<ColumnRun> runs);

// The runs grouped as reduce_column_windows() reduces them. It depends on the
// runs alone, so the plan groups them once for every piece of an image.
struct RunGroups {
  // Runs of the same rows in several mask columns (every column of a box,
  // most of a disk) form one group: the columns are combined first, across,
  // into one column, and the window then runs down that column once. A run
  // alone with its rows that holds a group's rows joins the group with them,
  // and its rows above and below form runs of their own.
  struct Group {
    std::int32_t first_row;
    std::int32_t last_row;
    std::uint32_t first_column;  // range of the group's column offsets in `columns`
    std::uint32_t end_column;
    int top_level;  // pyramid levels built on the combined column
    bool direct;    // few loads: read the input columns straight, uncombined

    std::uint32_t length() const { return static_cast<std::uint32_t>(last_row - first_row + 1); }
  };
  // Offsets of the windows' first and last rows and columns from an output
  // element.
  struct Extent {
    std::int32_t min_row;
    std::int32_t max_row;
    std::int32_t min_col;
    std::int32_t max_col;

    std::uint32_t height() const { return static_cast<std::uint32_t>(max_row - min_row + 1); }
    std::uint32_t width() const { return static_cast<std::uint32_t>(max_col - min_col + 1); }
  };

  std::pmr::vector<std::int32_t> columns;  // column offsets, group by group
  std::pmr::vector<Group> groups;          // none for no runs
  // Every input element the direct groups read, as (row, column) offsets,
  // from the rightmost column to the leftmost (group_runs() says why): one
  // loop of a fixed count lists them for a segment. A loop per group and
  // column, with trip counts of one to five, mispredicts its exits.
  std::pmr::vector<SubscriptOffset> direct;
  Extent extent;
  std::uint32_t levels_per_row;  // working columns of all combined groups, per output column
  std::uint32_t longest;         // the longest combined group, at least 1
  std::size_t most_sources;      // sources of one list of the final reduction
  // The one combined group that the shifted pass takes in one pass with the
  // direct loads, or -1: chosen here, once for every piece.
  std::int32_t shifted = -1;
};
RunGroups group_runs(std::span<const ColumnRun> runs, std::pmr::memory_resource* memory);

enum class Combine { kAny, kAll };

// For i in [0, n): dst[i] = the greatest (kAny) or least (kAll) byte of the
// sources at i, nonzero exactly where their combination is true, in one
// pass. Needs at least one source; dst may be one of them.
void combine_bytes(Combine combine, const unsigned char* const* sources, std::size_t count,
                   unsigned char* dst, std::size_t n);

// The same for a block of columns of images, in passes that suit the cache:
// for i in [0, n) and j in [0, block): dst[i + j * dst_stride] = the
// greatest (kAny) or least (kAll) of the bytes sources[s][i + j * strides[s]],
// nonzero exactly where their combination is true; strides is not read for a
// block of one column. Needs at least one source; dst overlaps no source.
void combine_columns(Combine combine, const unsigned char* const* sources,
                     const std::size_t* strides, std::size_t count, unsigned char* dst,
                     std::size_t dst_stride, std::size_t n, std::size_t block);

// out(r, c) = 1 when input(r + t, c + run.column) is true for some (kAny) or
// every (kAll) run and t in [run.first_row, run.last_row], for r in `target`'s
// rows and c in its columns. For kAny, input outside `source` counts as
// false; a kAll job must need no input outside it. With no run the result is
// 0 (kAny) or 1 (kAll). Writes every byte of `target` in the output and
// nothing else.
struct WindowJob {
  const unsigned char* in;
  unsigned char* out;  // where output column out_col starts
  std::uint32_t rows;  // of the whole image, the index step between columns
  ImageRect target;
  ImageRect source;
  // 0 for the output image itself; a job that writes a few columns into
  // scratch instead names the first of them.
  std::uint32_t out_col = 0;

  // Output element (r, c), for c a target column.
  unsigned char* output(std::uint32_t c, std::uint32_t r) const {
    return out + (std::size_t{c} - out_col) * rows + r;
  }
};
// The job's output for the runs that `grouping` groups (group_runs()); its
// working memory comes from `memory`.
void reduce_column_windows(const WindowJob& job, const RunGroups& grouping, Combine combine,
                           std::pmr::memory_resource* memory);

}  // namespace tavmorphop

#endif

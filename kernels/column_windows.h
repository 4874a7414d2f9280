// The interior passes' vector engine: every output element of a rectangle is
// the OR (AND) of the input over a few vertical windows at fixed offsets, one
// window per run of consecutive true elements in a mask column.
#ifndef TAVMORPHOP_KERNELS_COLUMN_WINDOWS_H
#define TAVMORPHOP_KERNELS_COLUMN_WINDOWS_H

#include <cstdint>
#include <span>
#include <vector>

#include "interior_pass.h"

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

// Maximal vertical runs covering the given offsets exactly (each offset once).
std::vector<ColumnRun> column_runs(std::vector<SubscriptOffset> offsets);

// The runs of the neighborhood seen from the other side: a dilation gathers
// at o from o - offset.
std::vector<ColumnRun> reflected(std::vector<ColumnRun> runs);

enum class Combine { kAny, kAll };

// out(r, c) = 1 when input(r + t, c + run.column) is true for some (kAny) or
// every (kAll) run and t in [run.first_row, run.last_row], for r in `target`'s
// rows and c in its columns. For kAny, input outside `source` counts as
// false; a kAll job must need no input outside it. With no run the result is
// 0 (kAny) or 1 (kAll). Writes every byte of `target` in the output and
// nothing else.
struct WindowJob {
  const unsigned char* in;
  unsigned char* out;
  std::uint32_t rows;  // of the whole image, the index step between columns
  InteriorRect target;
  InteriorRect source;
};
void reduce_column_windows(const WindowJob& job, std::span<const ColumnRun> runs, Combine combine);

}  // namespace tavmorphop

#endif

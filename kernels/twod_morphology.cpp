#include "twod_morphology.h"

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <vector>

#include "block33_windows.h"
#include "border_rules.h"
#include "border_runs.h"
#include "column_windows.h"
#include "tavnhood/neighborhood_description.h"
#include "twod_plan.h"
#include "zero_fill.h"

namespace tavmorphop {
namespace {

bool is_empty(const InteriorRect& rect) {
  return rect.first_row >= rect.end_row || rect.first_col >= rect.end_col;
}

// Visits every border element: the columns left of the interior, the columns
// right of it, then the rows above and below it in each interior column. With
// an empty interior the ranges cover the whole image and may overlap; a second
// visit of an element changes nothing.
template <typename Rule>
void visit_border(std::uint32_t rows, std::uint32_t cols, const InteriorRect& rect, Rule&& rule) {
  const std::uint32_t count = rows * cols;
  for (std::uint32_t e = 0; e < rect.first_col * rows; ++e) rule(e);
  for (std::uint32_t e = rect.end_col * rows; e < count; ++e) rule(e);
  for (std::uint32_t c = rect.first_col; c < rect.end_col; ++c) {
    const std::uint32_t column = c * rows;
    for (std::uint32_t r = 0; r < rect.first_row; ++r) rule(column + r);
    for (std::uint32_t r = rect.end_row; r < rows; ++r) rule(column + r);
  }
}

// With an interior, the interior and border passes write every output byte
// between them; without one, the output is cleared and the whole image is
// visited element by element.
template <typename Body, typename Rule, typename BorderRows, typename Runs>
void run_twod(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
              const unsigned char* mask, const std::uint32_t* mask_size, std::uint32_t mask_dims,
              unsigned char* out, Combine combine, Rule rule, BorderRows border_rows, Runs runs,
              const BetweenPasses& between) {
  const NeighborhoodDescription description(mask, mask_dims, mask_size, CenterType::kMiddle);
  const std::uint32_t image_size[2] = {rows, cols};
  NeighborhoodProcessor processor(description, image_size, 2);
  const OffsetBounds bounds = clamped_bounds(description);
  const InteriorRect rect =
      twod_interior(rows, cols, bounds.min_row, bounds.max_row, bounds.min_col, bounds.max_col);
  if (is_empty(rect)) {
    zero_fill(out, rows * cols);
    between();
    visit_border(rows, cols, rect, [&](std::uint32_t e) { rule(in, out, processor, e); });
    return;
  }
  const TwodPlan plan(processor, rows, cols, rect, combine);
  std::optional<ColumnRows> saved;
  if (pieces_save_border_rows(rows, cols)) saved.emplace(border_rows(rows, cols, rect, bounds));
  ColumnRows* const saved_rows = saved ? &*saved : nullptr;
  const TwodPass pass{&plan, saved_rows};
  run_interior_pass(in, out, rows, cols, rect, Body(&pass));
  between();
  runs(in, rows, cols, rect, description, bounds, saved_rows, out);
}

// The piece's output from the plan's windows. A dilation gathers every row
// of the piece's columns from the interior input: what the interior's true
// elements store there. No other piece writes these columns; the border pass
// adds what the border's true elements store. An erosion computes the
// piece's own elements. The 3-by-3 block has an engine of its own, which
// takes no memory from `memory`.
void reduce_piece(const SubregionPair& piece, const TwodPlan& plan, Combine combine,
                  std::pmr::memory_resource* memory) {
  const PieceWindows& windows = plan.windows();
  const InteriorRect piece_rect = rect_of(piece.first);
  const std::uint32_t rows = piece.first.numRows;
  const bool dilation = combine == Combine::kAny;
  const WindowJob job{
      piece.first.data,
      piece.second.data,
      rows,
      dilation ? InteriorRect{0, rows, piece_rect.first_col, piece_rect.end_col} : piece_rect,
      dilation ? windows.runs.reach : InteriorRect{0, rows, 0, piece.first.numCols},
      plan.strip_pools()};
  if (windows.block33)
    reduce_block33_windows(job, combine, std::size_t{rows} * piece.first.numCols);
  else
    reduce_columns_ahead(job, plan.ahead_pools(), windows.runs.runs, windows.groups, combine,
                         memory);
}

// One body call: its output, then its columns' rows for the border pass. The
// window engine takes its working memory from the thread's scratch, or from
// scratch of its own on a thread outside the arena.
void run_body(const TwodPass& pass, const SubregionPair& piece, Combine combine) {
  const TwodPlan& plan = *pass.plan;
  if (plan.windows().block33) {
    reduce_piece(piece, plan, combine, nullptr);
  } else if (PieceScratch* const scratch = plan.scratch_for_this_thread()) {
    reduce_piece(piece, plan, combine, scratch->fresh());
  } else {
    const auto buffer = std::make_unique_for_overwrite<std::byte[]>(PieceScratch::kBytes);
    PieceScratch own;
    own.buffer = buffer.get();
    reduce_piece(piece, plan, combine, own.fresh());
  }
  save_piece_rows(pass.border_rows, piece);
}

}  // namespace

InteriorRect twod_interior(std::uint32_t rows, std::uint32_t cols, std::int32_t min_row,
                           std::int32_t max_row, std::int32_t min_col, std::int32_t max_col) {
  // Differences wrap in 32 bits and are then read as signed values.
  const auto first = [](std::uint32_t n, std::int32_t min) {
    return static_cast<std::int32_t>(n) < -min ? n : static_cast<std::uint32_t>(-min);
  };
  const auto end = [](std::uint32_t n, std::int32_t max) {
    const std::uint32_t difference = n - static_cast<std::uint32_t>(max);
    return static_cast<std::int32_t>(difference) > 0 ? difference : 0u;
  };
  return {first(rows, min_row), end(rows, max_row), first(cols, min_col), end(cols, max_col)};
}

void DilateLogicalTwodAlgo::operator()(const SubregionPair& piece) const {
  run_body(*pass_, piece, Combine::kAny);
}

void ErodeLogicalTwodAlgo::operator()(const SubregionPair& piece) const {
  run_body(*pass_, piece, Combine::kAll);
}

void dilate_binary_twod(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                        const unsigned char* mask, const std::uint32_t* mask_size,
                        std::uint32_t mask_dims, unsigned char* out) {
  dilate_binary_twod_observed(in, rows, cols, mask, mask_size, mask_dims, out, {});
}

void erode_binary_twod(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                       const unsigned char* mask, const std::uint32_t* mask_size,
                       std::uint32_t mask_dims, unsigned char* out) {
  erode_binary_twod_observed(in, rows, cols, mask, mask_size, mask_dims, out, {});
}

void dilate_binary_twod_observed(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                 const unsigned char* mask, const std::uint32_t* mask_size,
                                 std::uint32_t mask_dims, unsigned char* out,
                                 const BetweenPasses& between) {
  run_twod<DilateLogicalTwodAlgo>(in, rows, cols, mask, mask_size, mask_dims, out, Combine::kAny,
                                  dilate_border_element, dilate_border_rows, dilate_border_runs,
                                  between);
}

void erode_binary_twod_observed(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                const unsigned char* mask, const std::uint32_t* mask_size,
                                std::uint32_t mask_dims, unsigned char* out,
                                const BetweenPasses& between) {
  run_twod<ErodeLogicalTwodAlgo>(in, rows, cols, mask, mask_size, mask_dims, out, Combine::kAll,
                                 erode_border_element, erode_border_rows, erode_border_runs,
                                 between);
}

}  // namespace tavmorphop

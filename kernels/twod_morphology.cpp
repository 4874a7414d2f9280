/*
 * Dilation and erosion share one driver, which derives offset bounds from the mask, cuts out the
 * interior rectangle, runs the interior pass over it, calls the hook and then runs the border. The
 * public functions differ only in the body type, the Combine value and the border callbacks they
 * hand over. Interior bodies reach the plan and the saved rows through one TwodPass, so the border
 * runs, which take those rows, must come after the interior pass.
 */
#include "twod_morphology.h"

#include <optional>

#include "border/border_runs.h"
#include "interior/twod_plan.h"
#include "nd/nd_morphology.h"
#include "tavnhood/neighborhood_description.h"

namespace tavmorphop {
namespace {

// The ends are computed apart and can cross: 3 rows with offsets -2 to 2 give first 2 and end 1,
// hence >= and not equality.
bool is_empty(const ImageRect& rect) {
  return rect.first_row >= rect.end_row || rect.first_col >= rect.end_col;
}

// With an interior, the interior and border passes write every output byte
// between them, the border in runs through the description; without one, the
// border is the whole image, which the N-dimensional pass computes with runs
// that do not pay for the mask's span.
template <typename Body, typename Part, typename BorderRows, typename Runs>
void run_twod_passes(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                     const unsigned char* mask, const std::uint32_t* mask_size,
                     std::uint32_t mask_dims, unsigned char* out, Combine combine, Part part,
                     BorderRows border_rows, Runs runs, const BetweenPasses& between) {
  const NeighborhoodDescription description(mask, mask_dims, mask_size, CenterType::kMiddle);
  const OffsetBounds bounds = clamped_bounds(description);
  const ImageRect rect =
      twod_interior(rows, cols, bounds.min_row, bounds.max_row, bounds.min_col, bounds.max_col);
  // An image without rows or columns also takes this branch, and the hook still runs once, ahead
  // of all output.
  if (is_empty(rect)) {
    between();
    part(in, rows, cols, description, ImageRect{0, rows, 0, cols}, out);
    return;
  }
  const TwodPlan plan(description, rows, cols, rect, combine);
  std::optional<ColumnRows> saved;
  if (pieces_save_border_rows(rows, cols)) saved.emplace(border_rows(rows, cols, rect, bounds));
  ColumnRows* const saved_rows = saved ? &*saved : nullptr;
  const TwodPass pass{&plan, saved_rows};
  // The body keeps only the address of `pass`, a local, so every piece has to be finished when
  // this call returns.
  run_interior_pass(in, out, rows, cols, rect, Body(&pass));
  between();
  runs(in, rows, cols, rect, description, bounds, saved_rows, out);
}

// One body call: its output, then its columns' rows for the border pass.
void run_body(const TwodPass& pass, const SubregionPair& piece) {
  pass.plan->reduce_piece(piece);
  save_piece_rows(pass.border_rows, piece);
}

}  // namespace

// For example, 10 rows with offsets -2 to 3 give rows [2, 7), whose neighbors span rows 0 to 9.
ImageRect twod_interior(std::uint32_t rows, std::uint32_t cols, std::int32_t min_row,
                        std::int32_t max_row, std::int32_t min_col, std::int32_t max_col) {
  // Differences wrap in 32 bits and are then read as signed values.
  const auto first = [](std::uint32_t n, std::int32_t min) {
    // Capped at n when the reach exceeds the image. A size of 2^31 or more reads as negative and
    // also gives n, which the end below cannot exceed, so the rectangle is empty.
    return static_cast<std::int32_t>(n) < -min ? n : static_cast<std::uint32_t>(-min);
  };
  const auto end = [](std::uint32_t n, std::int32_t max) {
    const std::uint32_t difference = n - static_cast<std::uint32_t>(max);
    // With n = 2 and max = 3 the difference wraps to 4294967295, reads as -1 and becomes 0; an
    // unsigned test would take it as a huge end.
    return static_cast<std::int32_t>(difference) > 0 ? difference : 0u;
  };
  return {first(rows, min_row), end(rows, max_row), first(cols, min_col), end(cols, max_col)};
}

// The operation is fixed in the plan through Combine, so this body and the erosion one run the
// same code.
void DilateLogicalTwodAlgo::operator()(const SubregionPair& piece) const {
  run_body(*pass_, piece);
}

void ErodeLogicalTwodAlgo::operator()(const SubregionPair& piece) const {
  run_body(*pass_, piece);
}

void dilate_binary_twod(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                        const unsigned char* mask, const std::uint32_t* mask_size,
                        std::uint32_t mask_dims, unsigned char* out) {
  dilate_binary_twod_with_hook(in, rows, cols, mask, mask_size, mask_dims, out, {});
}

void erode_binary_twod(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                       const unsigned char* mask, const std::uint32_t* mask_size,
                       std::uint32_t mask_dims, unsigned char* out) {
  erode_binary_twod_with_hook(in, rows, cols, mask, mask_size, mask_dims, out, {});
}

void dilate_binary_twod_with_hook(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                  const unsigned char* mask, const std::uint32_t* mask_size,
                                  std::uint32_t mask_dims, unsigned char* out,
                                  const BetweenPasses& between) {
  // Body, Combine value and the three callbacks must belong to one operation; the template would
  // accept a mix.
  run_twod_passes<DilateLogicalTwodAlgo>(in, rows, cols, mask, mask_size, mask_dims, out,
                                         Combine::kAny, dilate_binary_part, dilate_border_rows,
                                         dilate_border_runs, between);
}

void erode_binary_twod_with_hook(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                 const unsigned char* mask, const std::uint32_t* mask_size,
                                 std::uint32_t mask_dims, unsigned char* out,
                                 const BetweenPasses& between) {
  run_twod_passes<ErodeLogicalTwodAlgo>(in, rows, cols, mask, mask_size, mask_dims, out,
                                        Combine::kAll, erode_binary_part, erode_border_rows,
                                        erode_border_runs, between);
}

}  // namespace tavmorphop

#include "ones33_morphology.h"

#include "border_rules.h"
#include "tavnhood/neighborhood_description.h"
#include "tavnhood/neighborhood_processor.h"
#include "zero_fill.h"

namespace tavmorphop {
namespace {

// Rows 1 to R-2 of columns 1 to C-2: every 3-by-3 block there is inside.
InteriorRect ones33_interior(std::uint32_t rows, std::uint32_t cols) {
  return {1, rows - 1, 1, cols - 1};
}

// Visits the border ring: column 0, column C-1, then rows 0 and R-1 of each
// column in between. Images of at most two rows or columns are visited whole
// (some elements twice, which changes nothing).
template <typename Rule>
void visit_ring(std::uint32_t rows, std::uint32_t cols, Rule&& rule) {
  if (rows == 0 || cols == 0) return;
  const std::uint32_t last_column = rows * cols - rows;
  for (std::uint32_t r = 0; r < rows; ++r) rule(r);
  for (std::uint32_t r = 0; r < rows; ++r) rule(last_column + r);
  for (std::uint32_t c = 1; c + 1 < cols; ++c) {
    rule(c * rows);
    rule(c * rows + rows - 1);
  }
}

template <typename Rule>
void run_border_pass(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                     const unsigned char* mask, const std::uint32_t* mask_size,
                     std::uint32_t mask_dims, unsigned char* out, Rule rule) {
  const NeighborhoodDescription description(mask, mask_dims, mask_size, CenterType::kMiddle);
  const std::uint32_t image_size[2] = {rows, cols};
  NeighborhoodProcessor processor(description, image_size, 2);
  visit_ring(rows, cols, [&](std::uint32_t e) { rule(in, out, processor, e); });
}

}  // namespace

void DilateLogical33InteriorAlgo::operator()(const SubregionPair& piece) const {
  const unsigned char* in = piece.first.data;
  unsigned char* out = piece.second.data;
  const std::uint32_t r = rows_;
  walk_piece(piece, [&](std::uint32_t i, std::uint32_t o) {
    if (in[i] == 0) return;
    // The element, the column to its left, above and below, the column to
    // its right.
    store_true(out, o);
    store_true(out, o - r - 1);
    store_true(out, o - r);
    store_true(out, o - r + 1);
    store_true(out, o - 1);
    store_true(out, o + 1);
    store_true(out, o + r - 1);
    store_true(out, o + r);
    store_true(out, o + r + 1);
  });
}

void ErodeLogical33InteriorAlgo::operator()(const SubregionPair& piece) const {
  const unsigned char* in = piece.first.data;
  unsigned char* out = piece.second.data;
  const std::uint32_t r = rows_;
  walk_piece(piece, [&](std::uint32_t i, std::uint32_t o) {
    const bool all_true = in[i] != 0 && in[i - r - 1] != 0 && in[i - r] != 0 &&
                          in[i - r + 1] != 0 && in[i - 1] != 0 && in[i + 1] != 0 &&
                          in[i + r - 1] != 0 && in[i + r] != 0 && in[i + r + 1] != 0;
    out[o] = all_true ? 1 : 0;
  });
}

void dilate_binary_ones33_interior(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                   unsigned char* out) {
  if (rows <= 2 || cols <= 2) return;
  run_interior_pass(in, out, rows, cols, ones33_interior(rows, cols),
                    DilateLogical33InteriorAlgo(rows));
}

void erode_binary_ones33_interior(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                  unsigned char* out) {
  if (rows <= 2 || cols <= 2) return;
  run_interior_pass(in, out, rows, cols, ones33_interior(rows, cols),
                    ErodeLogical33InteriorAlgo(rows));
}

void dilate_binary_ones33_border(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                 const unsigned char* mask, const std::uint32_t* mask_size,
                                 std::uint32_t mask_dims, unsigned char* out) {
  run_border_pass(in, rows, cols, mask, mask_size, mask_dims, out, dilate_border_element);
}

void erode_binary_ones33_border(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                                const unsigned char* mask, const std::uint32_t* mask_size,
                                std::uint32_t mask_dims, unsigned char* out) {
  // The block includes the element itself, so a false element stays false
  // without asking the processor.
  run_border_pass(in, rows, cols, mask, mask_size, mask_dims, out,
                  [](const unsigned char* in, unsigned char* out, NeighborhoodProcessor& processor,
                     std::uint32_t e) {
                    if (in[e] != 0) erode_border_element(in, out, processor, e);
                  });
}

void dilate_binary_ones33(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                          const unsigned char* mask, const std::uint32_t* mask_size,
                          std::uint32_t mask_dims, unsigned char* out) {
  zero_fill(out, rows * cols);
  dilate_binary_ones33_interior(in, rows, cols, out);
  dilate_binary_ones33_border(in, rows, cols, mask, mask_size, mask_dims, out);
}

void erode_binary_ones33(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                         const unsigned char* mask, const std::uint32_t* mask_size,
                         std::uint32_t mask_dims, unsigned char* out) {
  zero_fill(out, rows * cols);
  erode_binary_ones33_interior(in, rows, cols, out);
  erode_binary_ones33_border(in, rows, cols, mask, mask_size, mask_dims, out);
}

}  // namespace tavmorphop

#include "border_runs.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "row_blocks.h"
#include "simd/logical_reduce.h"
#include "tavnhood/neighborhood_run_processor.h"
#include "term_reduction.h"

namespace tavmorphop {
namespace {

using Clipped = NeighborhoodRunProcessor::ClippedNeighbor;

// The rows that neighbors of rows `part` reach, inside the image.
RowRange reach_of(const RowRange& part, const OffsetBounds& bounds, std::uint32_t rows) {
  if (part.first >= part.end) return {0, 0};
  return {static_cast<std::uint32_t>(
              std::max<std::int64_t>(0, std::int64_t{part.first} + bounds.min_row)),
          static_cast<std::uint32_t>(
              std::min<std::int64_t>(rows, std::int64_t{part.end} + bounds.max_row))};
}

// Linear index of neighbor k at the first position where it lies inside, in
// a run down a column that starts at `column`. The sum wraps in 32 bits like
// every index of the image; only the end result is an index.
std::uint32_t at(std::uint32_t column, const Clipped& k) {
  return column + k.first + static_cast<std::uint32_t>(k.linear_offset);
}

// The terms of the current run down a column that starts at `column`: each
// neighbor reads the column it lies in, shifted by its row offset.
void column_terms(const NeighborhoodRunProcessor& processor, const unsigned char* in,
                  std::uint32_t column, std::vector<Term>& terms) {
  terms.clear();
  for (const Clipped& k : processor)
    terms.push_back({k.subscript_offsets[0], k.first, k.end, in + at(column, k)});
}

// Stores of the dilation, each (target line, term), handed to `reduce` as
// the list of terms of each target line in turn.
template <typename Reduce>
void gather_stores(std::vector<std::pair<std::uint32_t, Term>>& stores, std::vector<Term>& terms,
                   Reduce&& reduce) {
  std::sort(stores.begin(), stores.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < stores.size();) {
    const std::uint32_t target = stores[i].first;
    terms.clear();
    for (; i < stores.size() && stores[i].first == target; ++i) terms.push_back(stores[i].second);
    reduce(target, terms);
  }
}

// Columns left and right of the interior.
template <typename Visit>
void for_each_border_column(std::uint32_t cols, const InteriorRect& interior, Visit&& visit) {
  for (std::uint32_t c = 0; c < interior.first_col; ++c) visit(c);
  for (std::uint32_t c = interior.end_col; c < cols; ++c) visit(c);
}

// dst[i] = 1 where src[i] is nonzero, else 0.
void store_logical(const unsigned char* src, unsigned char* dst, std::uint32_t n) {
  simd::any_true(&src, 1, dst, n);
}

// The border columns, whole: each element combines (any: OR, else AND) the
// input at the in-image neighbors that `processor` gives, and nothing else,
// so a dilation passes the reflected neighborhood. `acc` holds a column.
void gather_border_columns(NeighborhoodRunProcessor& processor, const unsigned char* in,
                           std::uint32_t rows, std::uint32_t cols, const InteriorRect& interior,
                           bool any, TermReduction& reduction, std::vector<Term>& terms,
                           std::vector<unsigned char>& acc, unsigned char* out) {
  for_each_border_column(cols, interior, [&](std::uint32_t c) {
    const std::uint32_t column = c * rows;
    processor.setRun(column, rows, 0);
    std::fill(acc.begin(), acc.end(), any ? 0 : 1);
    column_terms(processor, in, column, terms);
    reduction.reduce(terms, any, acc.data());
    store_logical(acc.data(), out + column, rows);
  });
}

}  // namespace

OffsetBounds clamped_bounds(const NeighborhoodDescription& description) {
  std::vector<std::int32_t> min_offsets = description.getMinSubscriptOffsets();
  for (auto& m : min_offsets) m = std::min(m, 0);
  std::vector<std::int32_t> max_offsets = description.getMaxSubscriptOffsets();
  for (auto& m : max_offsets) m = std::max(m, 0);
  const auto along = [](const std::vector<std::int32_t>& bounds, std::size_t d) {
    return d < bounds.size() ? bounds[d] : 0;
  };
  return {along(min_offsets, 0), along(max_offsets, 0), along(min_offsets, 1),
          along(max_offsets, 1)};
}

void dilate_border_runs(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                        const InteriorRect& interior, const NeighborhoodDescription& description,
                        const OffsetBounds& bounds, unsigned char* out) {
  const std::uint32_t image_size[2] = {rows, cols};
  TermReduction reduction;
  std::vector<Term> terms;
  std::vector<unsigned char> acc(rows);

  // Border columns, whole: each element gathers from the elements it is a
  // neighbor of, as the reflected neighborhood gives them.
  NeighborhoodRunProcessor gather(description, image_size, 2, NeighborhoodSide::kReflection);
  gather_border_columns(gather, in, rows, cols, interior, true, reduction, terms, acc, out);

  // True elements of the border columns store into the interior columns:
  // each interior column they reach gathers what they store, a neighbor at
  // row offset dr bringing a border column's bytes dr rows further down.
  NeighborhoodRunProcessor scatter(description, image_size, 2, NeighborhoodSide::kNeighbors);
  std::vector<std::pair<std::uint32_t, Term>> stores;
  for_each_border_column(cols, interior, [&](std::uint32_t c) {
    const std::uint32_t column = c * rows;
    scatter.setRun(column, rows, 0);
    for (const Clipped& k : scatter) {
      const std::int64_t target_col = std::int64_t{c} + k.subscript_offsets[1];
      if (target_col < interior.first_col || target_col >= interior.end_col) continue;
      const std::int32_t dr = k.subscript_offsets[0];
      stores.push_back({static_cast<std::uint32_t>(target_col),
                        {-dr, k.first + dr, k.end + dr, in + column + k.first}});
    }
  });
  gather_stores(stores, terms, [&](std::uint32_t target_col, std::vector<Term>& list) {
    unsigned char* target = out + target_col * rows;
    std::copy(target, target + rows, acc.begin());
    reduction.reduce(list, true, acc.data());
    store_logical(acc.data(), target, rows);
  });

  // True elements above and below the interior, row by row through row
  // blocks of the input rows and of the output rows they reach. Each output
  // row gathers what the input rows store into it: a neighbor at column
  // offset dc brings an input row's bytes dc columns further.
  const std::uint32_t width = interior.end_col - interior.first_col;
  const RowRange above{0, interior.first_row};
  const RowRange below{interior.end_row, rows};
  RowBlocks input({above, below}, interior.first_col, interior.end_col);
  input.load(in, rows);
  RowBlocks output({reach_of(above, bounds, rows), reach_of(below, bounds, rows)}, 0, cols);
  stores.clear();
  for (const RowRange& part : {above, below}) {
    for (std::uint32_t r = part.first; r < part.end; ++r) {
      scatter.setRun(r + interior.first_col * rows, width, 1);
      for (const Clipped& k : scatter) {
        const std::int32_t dc = k.subscript_offsets[1];
        stores.push_back({r + k.subscript_offsets[0],
                          {-dc, interior.first_col + k.first + dc, interior.first_col + k.end + dc,
                           input.at(r, interior.first_col + k.first)}});
      }
    }
  }
  gather_stores(stores, terms, [&](std::uint32_t target_row, std::vector<Term>& list) {
    reduction.reduce(list, true, output.at(target_row, 0));
  });
  output.store(out, rows, true);
}

void erode_border_runs(const unsigned char* in, std::uint32_t rows, std::uint32_t cols,
                       const InteriorRect& interior, const NeighborhoodDescription& description,
                       const OffsetBounds& bounds, unsigned char* out) {
  const std::uint32_t image_size[2] = {rows, cols};
  NeighborhoodRunProcessor neighbors(description, image_size, 2, NeighborhoodSide::kNeighbors);
  TermReduction reduction;
  std::vector<Term> terms;
  std::vector<unsigned char> acc(rows);

  // Border columns, whole. Neighbors outside the image are not tested: a
  // position starts true and only in-image neighbors can clear it.
  gather_border_columns(neighbors, in, rows, cols, interior, false, reduction, terms, acc, out);

  // Rows above and below the interior, in the interior columns, from row
  // blocks of the input rows their neighbors reach.
  const std::uint32_t width = interior.end_col - interior.first_col;
  const RowRange above{0, interior.first_row};
  const RowRange below{interior.end_row, rows};
  RowBlocks input({reach_of(above, bounds, rows), reach_of(below, bounds, rows)}, 0, cols);
  input.load(in, rows);
  RowBlocks result({above, below}, interior.first_col, interior.end_col);
  for (const RowRange& part : {above, below}) {
    for (std::uint32_t r = part.first; r < part.end; ++r) {
      neighbors.setRun(r + interior.first_col * rows, width, 1);
      unsigned char* row = result.at(r, interior.first_col);
      std::fill(row, row + width, 1);
      terms.clear();
      for (const Clipped& k : neighbors) {
        const std::int32_t dc = k.subscript_offsets[1];
        terms.push_back({dc, k.first, k.end,
                         input.at(r + k.subscript_offsets[0], interior.first_col + k.first + dc)});
      }
      reduction.reduce(terms, false, row);
    }
  }
  result.store(out, rows, false);
}

}  // namespace tavmorphop
